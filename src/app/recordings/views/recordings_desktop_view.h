// The master–detail view of the Recordings tab: a header with the counts, the list pane (search,
// filter, the rows grouped by day) and the detail of the chosen row beside it, or, on a narrow
// window, either the list or the detail alone.
//
// The view follows the local pipeline's job list and rebuilds on every change of it; it holds only
// the job ids of its rows. The search text, filter and chosen row live as long as the view. A
// rebuild keeps the list's tiles by row id while what they show (name, state, meta line, locale,
// selection) stays the same, and its days by day: it makes, drops or moves only what changed. A
// change of a job that moves no row shows on its tile in place. Each day's caption and rows sit in
// a box of their own, so that a row that changes lays out and paints its day's rows again, not
// every row of a clinic's year. The detail pane is keyed by the row id (and the window's
// narrowness, which decides its back action): a rebuild that keeps the key keeps the pane.
//
// The on-device job's pane comes from `Panes::local`: the Recordings tab asks that factory for the
// pane of a job id and gives it the deletion and back actions. Without one the view shows a small
// stand-in card of the job.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/async/subscription.h"
#include "base/async/value_notifier.h"
#include "jobs/local_recording_job.h"
#include "recordings/recording_library_session_cache.h"
#include "recordings/recordings_master_rows.h"
#include "recordings/views/recording_detail_pane.h"
#include "recordings/views/recordings_master_row_tile.h"
#include "ui/widgets/tour_anchor.h"

class KvNarrowWatch;
class KvPageHeader;
class KvSearchField;
class KvSegmented;
class KvTextController;
class QLabel;
class QVBoxLayout;

// What a detail pane of an on-device job may do to the view that holds it.
struct RecordingsLocalPaneActions {
  std::function<void()> onDeleted;  // clears the chosen row and closes the detail
  std::function<void()> onBack;     // closes the detail (narrow windows); none on a wide window
};

// Makes the detail pane of the on-device job `jobId` as a child of `parent`.
using RecordingsLocalPaneFactory =
    std::function<QWidget*(const QString& jobId, RecordingsLocalPaneActions actions, QWidget* parent)>;
// Makes the detail pane of a cloud recording as a child of `parent`.
using RecordingsCloudPaneFactory = std::function<QWidget*(std::shared_ptr<RecordingItem> item,
                                                          RecordingDetailPane::Callbacks callbacks, QWidget* parent)>;

class RecordingsDesktopView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListWidth = 360;
  static constexpr const char* kTourAnchor = "tour-rec-list";
  // The list's least height; the page scrolls in a window too short for it.
  static constexpr int kListMinHeight = 280;

  struct Panes {
    RecordingsCloudPaneFactory cloud;  // default: RecordingDetailPane with the product's services
    RecordingsLocalPaneFactory local;  // none: a stand-in card (the page gives the on-device pane)
  };

  struct Inputs {
    RecordingLibraryItemList items;
    std::function<void()> refresh;                                      // the page reloads its library
    ValueNotifier<QList<LocalRecordingJob>>* jobs = nullptr;            // none: no jobs
    Panes panes;
    std::function<TourAnchorKeyRef(const QString& anchorId)> anchors;  // none: no tour anchors
  };

  explicit RecordingsDesktopView(Inputs inputs, QWidget* parent = nullptr);
  ~RecordingsDesktopView() override;

  // New library items (raised flags, a linked patient); the view keeps its state.
  void setItems(RecordingLibraryItemList items);

  const QString& filterId() const { return _filter; }
  QString searchText() const;
  const QString& chosenId() const { return _chosen; }
  bool detailOpen() const { return _detailOpen; }

  void setFilter(const QString& filterId);
  void setSearchText(const QString& text);
  // As a tap on the row: it becomes the chosen row and the detail opens.
  void choose(const QString& rowId);

  // What the last build showed.
  const QList<RecordingsMasterGroup>& listGroups() const { return _groups; }
  // The id of the row whose detail is shown (the chosen row, else the first); empty when none.
  const QString& detailRowId() const { return _detailId; }
  KvPageHeader* header() const { return _header; }
  QString subtitleText() const;
  KvSearchField* searchField() const { return _search; }
  KvSegmented* filterControl() const { return _segments; }
  QWidget* listPane() const { return _listPane; }
  // The row tiles and day captions in list order.
  QList<RecordingsMasterRowTile*> tiles() const;
  QStringList captions() const;
  // The text shown when the list is empty; empty otherwise.
  QString emptyListText() const;
  // The detail widget shown (a pane, the empty card); none when the detail is hidden.
  QWidget* detail() const { return _detail; }
  int builds() const { return _builds; }

  // The caption of a day group: "EEE d MMM" in `localeTag`, "—" for the group of undated rows.
  static QString dayCaption(const RecordingsMasterGroup& group, const QString& localeTag);

 private:
  void rebuild();
  // A change of the job list that moves no row, adds none and takes none away: the tiles of the
  // changed jobs and the header's counts are updated in place. False when it needs a rebuild.
  bool updateJobsInPlace(const QList<LocalRecordingJob>& jobs);
  void buildList(const QString& localeTag);
  // Lays `layout` out as `wanted`, moving as few of its widgets as it can.
  void placeInOrder(QVBoxLayout* layout, const QList<QWidget*>& wanted);
  void buildDetail(const RecordingsMasterRow* row, bool narrow);
  QWidget* makeDetail(const RecordingsMasterRow& row, bool narrow);
  QWidget* makeEmptyDetail();
  void closeDetail(bool clearChoice);

  Inputs _inputs;
  QString _filter;
  QString _chosen;
  bool _detailOpen = false;
  QList<RecordingsMasterGroup> _groups;
  QString _detailId;
  QString _detailKey;
  int _builds = 0;
  QList<LocalRecordingJob> _shownJobs;  // the job list the list was built from
  QString _builtLocale;                 // and the language
  int _total = 0;
  int _processing = 0;
  Subscription _jobsSub;

  KvNarrowWatch* _narrow;
  KvTextController* _searchText;
  KvPageHeader* _header;
  QWidget* _listPane;
  KvSearchField* _search;
  KvSegmented* _segments;
  QWidget* _listHost;
  QVBoxLayout* _listHostLayout;
  QWidget* _listContent;
  QVBoxLayout* _listLayout;
  // The list's widgets kept from the last build: tiles by row id, days by day.
  struct KeptTile {
    RecordingsMasterRowTile::Look look;
    QPointer<RecordingsMasterRowTile> tile;
  };
  struct KeptDay {
    QPointer<QWidget> box;  // the caption, then the day's tiles
    QVBoxLayout* layout = nullptr;
    QPointer<QLabel> caption;
  };
  QHash<QString, KeptTile> _keptTiles;
  QHash<QDate, KeptDay> _keptDays;
  QList<RecordingsMasterRowTile*> _tileOrder;  // in list order
  QList<QLabel*> _captionOrder;
  QPointer<QWidget> _emptyLabel;
  QWidget* _detailHost;
  QVBoxLayout* _detailLayout;
  QPointer<QWidget> _detail;
  QString _emptyText;
};
