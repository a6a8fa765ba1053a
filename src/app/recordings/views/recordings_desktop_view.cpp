/*
 * Shows cloud recordings and on-device jobs as one list grouped by day, beside the detail of one
 * row. A change of search, filter, choice, items or window width runs rebuild(), which groups the
 * rows, picks the detail row and lets buildList() and buildDetail() reuse the widgets that still
 * fit. A job update first tries updateJobsInPlace(), which touches only the changed tiles and
 * leaves the rest to rebuild() when the list itself would change. Replaced widgets are hidden at
 * once and deleted later, because the call may come from one of their own handlers.
 */
#include "recordings/views/recordings_desktop_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <utility>

#include "base/async/later.h"
#include "base/text/date_fmt.h"
#include "recordings/views/recordings_master_row_tile.h"
#include "recordings/views/recordings_state_chip.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/glyph_view.h"

namespace {

constexpr SymbolIcon kEmptyIcon{0xE029};  // mic

// Stands in for the on-device job's detail pane until the tab is given the real one: the job's
// patient, its day and time, and its state, read from the pipeline's list on every build.
class LocalJobStandIn : public QWidget {
 public:
  LocalJobStandIn(const RecordingsMasterRow& row, const QString& localeTag, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordingsLocalPaneStandIn"));
    const AppLocalizations& l10n = l10n::catalogueFor(parent);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    const QString name = row.patientName();
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new KvAvatar({name, 44}, this));
    auto* title = new KvLabel({.text = name.isEmpty() ? l10n.recordings_tab_unlinked() : name,
                               .fontSize = 20,
                               .fontWeight = 600,
                               .color = name.isEmpty() ? KvColor(&KvTokens::mutedText) : KvColor(&KvTokens::text),
                               .italic = name.isEmpty()},
                              this);
    top->addWidget(title, 1);
    top->addWidget(new RecordingsStateChip(row.state(), this), 0, Qt::AlignVCenter);
    column->addLayout(top);
    const QStringList parts = RecordingsMasterRowTile::metaParts(row, localeTag);
    if (!parts.isEmpty()) {
      auto* meta = new QLabel(parts.join(QStringLiteral(" · ")), this);
      // Plain text, so that markup characters in the parts are shown as they are.
      meta->setTextFormat(Qt::PlainText);
      KVText::mono(12, KvTokens::of(parent).mutedText).applyTo(meta);
      column->addWidget(meta);
    }
    column->addStretch(1);
    auto* inner = new QWidget(this);
    inner->setLayout(column);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KvCard(inner, {}, this), 1);
  }
};

// Hiding takes the widget out of sight and out of the layout's space until the event loop deletes
// it. Null is accepted, so callers need not check.
void dropLater(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

}  // namespace

RecordingsDesktopView::RecordingsDesktopView(Inputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _filter(QString::fromLatin1(recordings_master::kFilterAll)) {
  setObjectName(QStringLiteral("recordingsDesktopView"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  // The width watch and the search text are made first: the field below takes the controller, and
  // rebuild() reads both.
  _narrow = new KvNarrowWatch(this);
  _searchText = new KvTextController({}, this);

  auto* column = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  // The zero counts only hold the place until the rebuild at the end of the constructor writes the
  // real ones.
  _header = new KvPageHeader({.eyebrow = l10n.recordings_tab_eyebrow(),
                              .title = l10n.recordings_tab_title(),
                              .subtitle = l10n.recordings_tab_subtitle(0, 0),
                              .actions = {}},
                             column);
  columnLayout->addWidget(_header);

  auto* content = new QHBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(20);
  columnLayout->addLayout(content, 1);

  _listPane = new QWidget(column);
  _listPane->setObjectName(QStringLiteral("recordingsListPane"));
  auto* listLayout = new QVBoxLayout(_listPane);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(12);
  _search = new KvSearchField({.controller = _searchText,
                               .hint = l10n.recordings_tab_searchHint(),
                               .onChanged = [this](const QString&) { rebuild(); }},
                              _listPane);
  listLayout->addWidget(_search);
  _segments = new KvSegmented({.tabs = {{QString::fromLatin1(recordings_master::kFilterAll), l10n.recordings_tab_filterAll()},
                                        {QString::fromLatin1(recordings_master::kFilterDone), l10n.recordings_tab_filterDone()},
                                        {QString::fromLatin1(recordings_master::kFilterProcessing),
                                         l10n.recordings_tab_filterProcessing()}},
                               .selectedId = _filter,
                               .onChanged = [this](const QString& id) { setFilter(id); },
                               .expand = true},
                              _listPane);
  listLayout->addWidget(_segments);
  _listHost = new QWidget;
  _listHost->setObjectName(QStringLiteral("recordingsListHost"));
  _listHostLayout = new QVBoxLayout(_listHost);
  _listHostLayout->setContentsMargins(0, 0, 0, 0);
  _listHostLayout->setSpacing(0);
  // The day boxes get a container of their own. The stretch that pushes them up belongs to the
  // outer layout, because placeInOrder() removes every item without a widget from the inner one.
  _listContent = new QWidget(_listHost);
  _listContent->setObjectName(QStringLiteral("recordingsListContent"));
  _listLayout = new QVBoxLayout(_listContent);
  _listLayout->setContentsMargins(0, 0, 0, 0);
  _listLayout->setSpacing(4);
  _listHostLayout->addWidget(_listContent);
  _listHostLayout->addStretch(1);
  auto* scroll = new KvPaneScroll(_listHost, QMargins(0, 0, 6, 0), _listPane);
  listLayout->addWidget(scroll, 1);
  content->addWidget(_listPane);

  _detailHost = new QWidget(column);
  _detailHost->setObjectName(QStringLiteral("recordingsDetailHost"));
  _detailLayout = new QVBoxLayout(_detailHost);
  _detailLayout->setContentsMargins(0, 0, 0, 0);
  content->addWidget(_detailHost, 1);

  // The list keeps a usable height: in a window too short for the page, the page scrolls.
  _listPane->setMinimumHeight(kListMinHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new KvPaneScroll(new KvPageBody(column), {}, this));

  connect(_narrow, &KvNarrowWatch::narrowChanged, this, [this](bool) { rebuild(); });
  if (_inputs.jobs) {
    // A job update rebuilds the view only when the tiles on show cannot take it over.
    _jobsSub = _inputs.jobs->listen([this](const QList<LocalRecordingJob>& jobs) {
      if (!updateJobsInPlace(jobs)) rebuild();
    });
  }
  rebuild();
}

// The listener holds a bare `this`, so it must not outlive the view.
RecordingsDesktopView::~RecordingsDesktopView() { _jobsSub.cancel(); }

void RecordingsDesktopView::setItems(RecordingLibraryItemList items) {
  _inputs.items = std::move(items);
  rebuild();
}

QString RecordingsDesktopView::searchText() const { return _searchText->text(); }

// The segmented control is not touched here; rebuild() brings it in line with the filter.
void RecordingsDesktopView::setFilter(const QString& filterId) {
  _filter = filterId;
  rebuild();
}

void RecordingsDesktopView::setSearchText(const QString& text) {
  _searchText->setText(text);
  rebuild();
}

// The open flag matters in a narrow window only, where the detail replaces the list; a wide one
// shows both.
void RecordingsDesktopView::choose(const QString& rowId) {
  _chosen = rowId;
  _detailOpen = true;
  rebuild();
}

// Going back keeps the choice, so the same row is shown again when the window widens. After a
// deletion the choice is cleared and the first row takes its place.
void RecordingsDesktopView::closeDetail(bool clearChoice) {
  if (clearChoice) _chosen.clear();
  _detailOpen = false;
  rebuild();
}

QString RecordingsDesktopView::subtitleText() const { return _header->subtitle() ? _header->subtitle()->text() : QString(); }

QList<RecordingsMasterRowTile*> RecordingsDesktopView::tiles() const { return _tileOrder; }

QStringList RecordingsDesktopView::captions() const {
  QStringList out;
  for (const QLabel* caption : _captionOrder) out << caption->text();
  return out;
}

QString RecordingsDesktopView::emptyListText() const { return _emptyText; }

QString RecordingsDesktopView::dayCaption(const RecordingsMasterGroup& group, const QString& localeTag) {
  // Undated rows carry the epoch; their day starts at or before it in every time zone.
  if (!group.start.isValid() || group.start.toMSecsSinceEpoch() <= 0) return QStringLiteral("—");
  // An English caption reads like "Tue 5 Mar".
  return date_fmt::localizedPattern(group.start, localeTag, QStringLiteral("EEE d MMM"));
}

void RecordingsDesktopView::rebuild() {
  ++_builds;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString localeTag = l10n.localeName();
  const QList<LocalRecordingJob> jobs = _inputs.jobs ? _inputs.jobs->value() : QList<LocalRecordingJob>{};

  // The subtitle counts come from this unfiltered grouping, so searching or filtering does not
  // change them.
  const QList<RecordingsMasterGroup> all =
      buildRecordingsMasterGroups(QString::fromLatin1(recordings_master::kFilterAll), _inputs.items, jobs, QString());
  int total = 0;
  int processing = 0;
  for (const RecordingsMasterGroup& group : all) {
    total += int(group.rows.size());
    for (const RecordingsMasterRow& row : group.rows) processing += row.isProcessing() ? 1 : 0;
  }
  if (_header->subtitle()) _header->subtitle()->setText(l10n.recordings_tab_subtitle(total, processing));
  _shownJobs = jobs;
  _builtLocale = localeTag;
  _total = total;
  _processing = processing;

  // With every row shown, the list is the grouping just made.
  const QString query = searchText();
  // A search of blanks only counts as no search.
  const bool everyRow = _filter == QLatin1String(recordings_master::kFilterAll) && query.trimmed().isEmpty();
  _groups = everyRow ? all : buildRecordingsMasterGroups(_filter, _inputs.items, jobs, query);
  // Points into `_groups`, so the groups must not be replaced or resized before buildDetail() has
  // used it.
  const RecordingsMasterRow* row = nullptr;
  for (const RecordingsMasterGroup& group : _groups) {
    for (const RecordingsMasterRow& r : group.rows) {
      // With groups [a, b] and [c] and c chosen, `row` is first a and then c. If the filter hides
      // c, a stays, but the choice is not cleared, so c comes back once the filter lets it in.
      if (!row) row = &r;  // the first row, unless the chosen one is found
      if (!_chosen.isEmpty() && r.id() == _chosen) {
        row = &r;
        break;
      }
    }
    // The break above leaves only the inner loop; this one ends the search.
    if (row && row->id() == _chosen) break;
  }
  // Must be set before buildList(), which highlights the tile with this id.
  _detailId = row ? row->id() : QString();

  KvSegmented::Props segments = _segments->props();
  if (segments.selectedId != _filter) {
    segments.selectedId = _filter;
    _segments->setProps(std::move(segments));
  }

  const bool narrow = _narrow->isNarrow();
  // A narrow window shows either the list or the detail. With no row to detail it falls back to
  // the list, even when a detail was open.
  const bool showList = !narrow || !_detailOpen || !row;
  _listPane->setVisible(showList);
  if (narrow) {
    // Undoes setFixedWidth(), which sets both the minimum and the maximum width.
    _listPane->setMinimumWidth(0);
    _listPane->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    _listPane->setFixedWidth(kListWidth);
  }
  if (showList && _inputs.anchors) _inputs.anchors(QString::fromLatin1(kTourAnchor))->attach(_listPane);
  buildList(localeTag);

  if (narrow && showList) {
    // The pane is not kept behind a narrow list; opening a row again makes a new one.
    dropLater(_detail);
    _detail = nullptr;
    _detailKey.clear();
    _detailHost->hide();
  } else {
    _detailHost->show();
    buildDetail(row, narrow);
  }
}

// Returns true when the update is dealt with and false when the caller must rebuild. The first
// loop only checks and collects, so a false return leaves the view and its records unchanged.
bool RecordingsDesktopView::updateJobsInPlace(const QList<LocalRecordingJob>& jobs) {
  // A job was added or removed.
  if (jobs.size() != _shownJobs.size()) return false;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString localeTag = l10n.localeName();
  // Another language shows on every tile and caption.
  if (localeTag != _builtLocale) return false;
  const QString query = searchText();
  // The highlight marks the row whose detail stands beside the list, so a narrow window has none.
  const bool highlight = !_narrow->isNarrow();
  struct Change {
    qsizetype index;
    QString rowId;
    bool kept;
  };
  QList<Change> changes;
  int processing = _processing;
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    const LocalRecordingJob& now = jobs[i];
    const LocalRecordingJob& before = _shownJobs[i];
    // Jobs are compared by position, so a new order also leads to a rebuild.
    if (now.id != before.id) return false;
    if (now == before) continue;
    // A new time moves the row; a row that the filter or the search takes in or out changes the list.
    if (now.createdAt != before.createdAt) return false;
    const RecordingsMasterRow was{LocalJobMasterRow(before)};
    const RecordingsMasterRow is{LocalJobMasterRow(now)};
    const bool kept = recordingsMasterRowKept(is, _filter, query);
    if (kept != recordingsMasterRowKept(was, _filter, query)) return false;
    // Jobs hidden by the filter count too, as the subtitle covers all rows. One that stops
    // processing adds 0 - 1 = -1.
    processing += int(is.isProcessing()) - int(was.isProcessing());
    const QString rowId = is.id();
    // A listed row without a recorded tile cannot be updated here.
    if (kept && !_keptTiles.contains(rowId)) return false;
    changes.append({i, rowId, kept});
  }
  // From here on the update is carried through; the next one is compared with these jobs.
  _shownJobs = jobs;
  if (changes.isEmpty()) return true;
  for (const Change& change : std::as_const(changes)) {
    // A hidden job has no tile and no listed row; only the count was affected.
    if (!change.kept) continue;
    const RecordingsMasterRow row{LocalJobMasterRow(jobs[change.index])};
    // The row as the last build listed it, for whoever reads the groups.
    for (RecordingsMasterGroup& group : _groups) {
      for (RecordingsMasterRow& listed : group.rows) {
        // Cloud rows give no local job, hence the check before the ids are compared.
        if (listed.localJob() && listed.localJob()->job().id == jobs[change.index].id) listed = row;
      }
    }
    KeptTile& kept = _keptTiles[change.rowId];
    RecordingsMasterRowTile::Look look =
        RecordingsMasterRowTile::lookOf(row, localeTag, highlight && change.rowId == _detailId);
    // The job changed in something its tile does not show.
    if (kept.tile && kept.look == look) continue;
    // The tile takes over the new look itself if it can; otherwise a new tile replaces it below.
    if (kept.tile && kept.tile->showInPlace(look)) {
      kept.look = std::move(look);
      continue;
    }
    // The tap handler holds a guarded pointer and the id, not the row, because the rows are
    // replaced by every rebuild.
    const QPointer<RecordingsDesktopView> guard(this);
    const QString id = change.rowId;
    // The creation time is unchanged, so the new tile belongs in the same day box as the old one.
    QWidget* day = kept.tile ? kept.tile->parentWidget() : _listContent;
    auto* tile = new RecordingsMasterRowTile(id, look,
                                             [guard, id] {
                                               if (guard) guard->choose(id);
                                             },
                                             day);
    if (kept.tile) {
      // replaceWidget() returns the old layout item, which is now ours to free. The old tile
      // itself stays a child of the box until it is dropped.
      delete day->layout()->replaceWidget(kept.tile, tile);
      const qsizetype at = _tileOrder.indexOf(kept.tile.data());
      // The order list must name the new tile, since the old one is about to be deleted.
      if (at >= 0) _tileOrder[at] = tile;
      dropLater(kept.tile);
    }
    tile->show();
    kept = {std::move(look), tile};
  }
  if (processing != _processing) {
    _processing = processing;
    if (_header->subtitle()) _header->subtitle()->setText(l10n.recordings_tab_subtitle(_total, _processing));
  }
  return true;
}

void RecordingsDesktopView::buildList(const QString& localeTag) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool highlight = !_narrow->isNarrow();
  const QColor muted = KvTokens::of(this).mutedText;
  // Both records are emptied and filled again below. Whatever is claimed leaves the previous ones,
  // so what remains in them at the end is no longer listed.
  QHash<QString, KeptTile> previousTiles = std::exchange(_keptTiles, {});
  QHash<QDate, KeptDay> previousDays = std::exchange(_keptDays, {});
  QList<QWidget*> wantedDays;
  _tileOrder.clear();
  _captionOrder.clear();
  const QPointer<RecordingsDesktopView> guard(this);
  bool first = true;
  for (const RecordingsMasterGroup& group : _groups) {
    const QString text = dayCaption(group, localeTag);
    KeptDay day = previousDays.take(group.day);
    // Either the day is new or one of its widgets is gone; in both cases it is made from scratch.
    if (!day.box || !day.caption) {
      if (day.box) dropLater(day.box);
      day.box = new QWidget(_listContent);
      day.box->setObjectName(QStringLiteral("recordingsDay"));
      day.layout = new QVBoxLayout(day.box);
      day.layout->setContentsMargins(0, 0, 0, 0);
      day.layout->setSpacing(_listLayout->spacing());
      day.caption = new QLabel(text, day.box);
      day.caption->setTextFormat(Qt::PlainText);
      day.caption->setObjectName(QStringLiteral("recordingsDayCaption"));
      KVText::mono(11, muted).applyTo(day.caption);
    } else if (day.caption->text() != text) {
      day.caption->setText(text);
    }
    QLabel* caption = day.caption;
    // Later days get 14 px above the caption to part them from the day before; the first needs
    // only 4.
    const QMargins margins(4, first ? 4 : 14, 4, 4);
    if (caption->contentsMargins() != margins) caption->setContentsMargins(margins);
    first = false;
    _captionOrder << caption;
    QList<QWidget*> wanted{caption};
    for (const RecordingsMasterRow& r : group.rows) {
      QString id = r.id();
      RecordingsMasterRowTile::Look look = RecordingsMasterRowTile::lookOf(r, localeTag, highlight && id == _detailId);
      RecordingsMasterRowTile* tile = nullptr;
      // The look includes the highlight, so choosing another row in a wide window replaces two
      // tiles, the one that loses it and the one that gains it, and reuses the others. A tile
      // whose look differs stays in the previous record and is dropped below.
      if (const auto it = previousTiles.find(id); it != previousTiles.end() && it->tile && it->look == look) {
        tile = it->tile;
        previousTiles.erase(it);
      } else {
        tile = new RecordingsMasterRowTile(id, look,
                                           [guard, id] {
                                             if (guard) guard->choose(id);
                                           },
                                           day.box);
      }
      // The look is moved only now, after the comparison and the new tile have used it.
      _keptTiles.insert(id, {std::move(look), tile});
      _tileOrder << tile;
      wanted << tile;
    }
    // A kept tile of another day (a row whose time changed) moves into this one.
    placeInOrder(day.layout, wanted);
    _keptDays.insert(group.day, day);
    wantedDays << day.box;
  }
  // What is no longer listed goes on a later turn: a tile may be the one whose tap brought us here.
  for (const KeptTile& kept : std::as_const(previousTiles)) dropLater(kept.tile);
  // The kept tiles have already moved into their new boxes, so deleting an old box cannot take one
  // of them along.
  for (const KeptDay& day : std::as_const(previousDays)) dropLater(day.box);
  dropLater(_emptyLabel);
  _emptyLabel = nullptr;
  _emptyText.clear();
  if (_groups.isEmpty()) {
    const QString query = searchText();
    _emptyText = query.isEmpty() ? l10n.recordings_tab_empty() : l10n.recordings_tab_noMatch(query);
    auto* empty =
        new KvLabel({.text = _emptyText, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 3}, _listContent);
    empty->setObjectName(QStringLiteral("recordingsListEmpty"));
    _emptyLabel = empty;
    wantedDays << empty;
  }
  placeInOrder(_listLayout, wantedDays);
  if (_emptyLabel) _listLayout->insertSpacing(0, 24);  // the next build takes it out again
}

// Makes the layout hold exactly `wanted`, in that order, with as few moves as it can. It handles
// layout items only: deleting widgets that are no longer wanted is left to the caller.
void RecordingsDesktopView::placeInOrder(QVBoxLayout* layout, const QList<QWidget*>& wanted) {
  // Most builds change no row's place: nothing to do then.
  if (layout->count() == int(wanted.size())) {
    int same = 0;
    while (same < int(wanted.size()) && layout->itemAt(same)->widget() == wanted[same]) ++same;
    if (same == int(wanted.size())) return;
  }
  const QSet<QWidget*> wantedSet(wanted.cbegin(), wanted.cend());
  // Out with what is not wanted (and spacing), from the end so that each removal moves few items.
  QSet<QWidget*> placed;
  for (int i = layout->count() - 1; i >= 0; --i) {
    QWidget* widget = layout->itemAt(i)->widget();
    if (widget && wantedSet.contains(widget)) {
      placed.insert(widget);
    } else {
      // Frees the layout item; the widget stays a child of its parent.
      delete layout->takeAt(i);
    }
  }
  // Kept widgets stay in place and new ones go in between; should a kept one have moved, the
  // rest of the list is laid out again from there.
  for (int i = 0; i < int(wanted.size()); ++i) {
    QWidget* widget = wanted[i];
    // Null once `i` is past the last item, in which case the widget is added at the end.
    QLayoutItem* item = layout->itemAt(i);
    if (item && item->widget() == widget) continue;
    if (!placed.contains(widget)) {
      // With [A, C] laid out and [A, B, C] wanted, B goes in at 1 and C is then found at 2.
      // Inserting also takes a tile out of the day box it was in before.
      layout->insertWidget(i, widget, 0, widget == _emptyLabel ? Qt::AlignHCenter : Qt::Alignment());
      // A widget added to a parent already on screen stays hidden until it is shown.
      widget->show();
      continue;
    }
    while (layout->count() > i) delete layout->takeAt(layout->count() - 1);
    // With [A, B, C] laid out and [A, C, B] wanted, position 1 holds B while C is already placed.
    // Everything from 1 on was taken out above, and C and B are added again in order.
    for (int j = i; j < int(wanted.size()); ++j) {
      layout->addWidget(wanted[j], 0, wanted[j] == _emptyLabel ? Qt::AlignHCenter : Qt::Alignment());
      wanted[j]->show();
    }
    break;
  }
}

// Keeps the present pane, with whatever the user has open in it, as long as the row id and the
// layout stay the same. The key of a row "x" is "x" in a wide window and "x|narrow" in a narrow
// one, because only the narrow pane gets a back action.
void RecordingsDesktopView::buildDetail(const RecordingsMasterRow* row, bool narrow) {
  const QString key = row ? row->id() + (narrow ? QStringLiteral("|narrow") : QString()) : QStringLiteral("|empty");
  if (_detail && key == _detailKey) return;
  // The old pane is hidden here, so it takes no room beside the new one while it waits for its
  // deletion.
  dropLater(_detail);
  _detailKey = key;
  _detail = row ? makeDetail(*row, narrow) : makeEmptyDetail();
  _detailLayout->addWidget(_detail, 1);
  _detail->show();
}

// Needed in a wide window only: a narrow one without a row shows the list instead. The stretches
// above and below centre the icon and the text.
QWidget* RecordingsDesktopView::makeEmptyDetail() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->addStretch(1);
  column->addWidget(new GlyphView(kEmptyIcon, KvTokens::of(this).mutedText, 40, inner), 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(new KvLabel({.text = l10n.recordings_tab_empty(), .fontSize = 14, .color = &KvTokens::mutedText,
                                 .maxLines = 3},
                                inner),
                    0, Qt::AlignHCenter);
  column->addStretch(1);
  auto* card = new KvCard(inner, {}, _detailHost);
  card->setObjectName(QStringLiteral("recordingsEmptyDetail"));
  return card;
}

QWidget* RecordingsDesktopView::makeDetail(const RecordingsMasterRow& row, bool narrow) {
  const QPointer<RecordingsDesktopView> guard(this);
  // A pane calls these from its own handlers; the view replaces the pane on a later turn.
  auto later = [guard](std::function<void(RecordingsDesktopView&)> fn) {
    return [guard, fn = std::move(fn)] {
      // The view is checked twice, when the pane calls and again when the delayed call runs, as it
      // may be gone by either time.
      if (guard) runLater([guard, fn] { if (guard) fn(*guard); }, guard);
    };
  };
  std::function<void()> back;
  // The choice is kept, so the row stays the current one after going back.
  if (narrow) back = later([](RecordingsDesktopView& v) { v.closeDetail(false); });

  if (const LibraryMasterRow* library = row.library()) {
    RecordingDetailPane::Callbacks callbacks;
    // The pane changed the shared item (its text flags, a linked patient): its row is shown anew
    // in place, with the search, the filter and the chosen row kept; the library is not read again.
    callbacks.onChanged = later([](RecordingsDesktopView& v) { v.rebuild(); });
    callbacks.onDeleted = later([](RecordingsDesktopView& v) {
      // The choice goes first, so the rebuild no longer looks for the deleted row; then the owner
      // is asked to read the library again, as this view does not take the item out of its own
      // list.
      v.closeDetail(true);
      if (v._inputs.refresh) v._inputs.refresh();
    });
    callbacks.onBack = back;
    // Only one branch is evaluated, so the callbacks are moved once.
    QWidget* pane = _inputs.panes.cloud ? _inputs.panes.cloud(library->item(), std::move(callbacks), _detailHost)
                                        : new RecordingDetailPane(library->item(), std::move(callbacks), {}, _detailHost);
    pane->setObjectName(QStringLiteral("recordingsDetail:") + row.id());
    return pane;
  }
  // A row that is not from the library is taken to be a local job, so the pointer is used
  // unchecked below.
  const LocalJobMasterRow* job = row.localJob();
  RecordingsLocalPaneActions actions;
  // No refresh is asked for: changes to the jobs arrive through the listener set up in the
  // constructor.
  actions.onDeleted = later([](RecordingsDesktopView& v) { v.closeDetail(true); });
  actions.onBack = back;
  QWidget* pane = _inputs.panes.local ? _inputs.panes.local(job->job().id, std::move(actions), _detailHost) : nullptr;
  // Covers both a missing factory and one that returns no pane.
  if (!pane) pane = new LocalJobStandIn(row, l10n::catalogueFor(this).localeName(), _detailHost);
  pane->setObjectName(QStringLiteral("recordingsDetail:") + row.id());
  return pane;
}
