// One row of the Recordings tab's list: the patient's avatar, the patient name (or "Unlinked
// recording"), a meta line of day, time and duration, and the state chip. A chosen row has the
// accent tint and an accent border; another row shows the raised surface under the pointer. A
// click anywhere on the row calls the tap action. The row is a button: Tab reaches it, Space, Return
// and Enter press it as a click does.
#pragma once

#include <QString>
#include <QStringList>
#include <QFontMetrics>
#include <QAbstractButton>
#include <functional>

#include "recordings/recordings_master_rows.h"

class KvLabel;
class QLabel;
class RecordingsStateChip;

class RecordingsMasterRowTile : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kAvatarSize = 36;
  static constexpr double kRadius = 12;

  // Everything a tile shows of its row: two rows with the same look give the same tile.
  struct Look {
    QString name;  // empty: unlinked
    RecordingsMasterState state = RecordingsMasterState::summarized;
    QString meta;  // the meta parts joined
    QString localeTag;
    bool selected = false;
    bool operator==(const Look&) const = default;
  };

  RecordingsMasterRowTile(const RecordingsMasterRow& row, const QString& localeTag, bool selected,
                          std::function<void()> onTap, QWidget* parent = nullptr);
  // The tile of the row `rowId` with the look already worked out.
  RecordingsMasterRowTile(QString rowId, Look look, std::function<void()> onTap, QWidget* parent = nullptr);

  static Look lookOf(const RecordingsMasterRow& row, const QString& localeTag, bool selected);

  // Shows `look` in place of the tile's: the state, the meta line and the choice change on the
  // tile; another name or language, or a meta line that comes or goes, is a tile of its own (false).
  bool showInPlace(const Look& look);

  // One line of title and one of meta: as tall at any width. A list of many rows then lays them out
  // from their kept sizes instead of measuring every row's texts again.
  bool hasHeightForWidth() const override { return false; }

  // The meta parts in order: day label and time for a dated row, then a job's duration.
  static QStringList metaParts(const RecordingsMasterRow& row, const QString& localeTag);

  const QString& rowId() const { return _rowId; }
  const Look& look() const { return _look; }
  bool isSelected() const { return _look.selected; }
  KvLabel* title() const { return _title; }
  // None when the row has no meta parts. Its text is the whole line; it draws metaShown().
  QLabel* meta() const { return _meta; }
  // The meta line as drawn at the label's width: the day ends in an ellipsis when the line does not
  // fit, the time and the duration after it stay whole.
  QString metaShown() const;
  // The meta line (parts joined by " · ") as it fits `width` in `metrics`.
  static QString elidedMeta(const QString& meta, const QFontMetrics& metrics, int width);
  RecordingsStateChip* chip() const { return _chip; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString _rowId;
  Look _look;
  bool _hover = false;
  std::function<void()> _onTap;
  KvLabel* _title;
  QLabel* _meta = nullptr;
  RecordingsStateChip* _chip;
};
