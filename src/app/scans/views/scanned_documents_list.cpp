/*
 * Shows the documents under a search field and a count line, grouped by date, with rows made
 * lazily. The constructor and setProps both end in rebuildEntries, which flattens the documents
 * into _entries and empties the layout below the count line; fillViewport then turns entries into
 * widgets through makeEntry until enough height is covered, and carries on when the list is
 * scrolled or grows taller. Layout positions 0 and 1 stay with the search field and the count
 * line, so entry i sits at position i + 2, and _built counts those two as well.
 */
#include "scans/views/scanned_documents_list.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "base/time/app_clock.h"
#include "scans/views/scan_document_row.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_search_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"

// ---- group label ----

ScannedDocumentsGroupLabel::ScannedDocumentsGroupLabel(const QString& label, QWidget* parent)
    : QLabel(shownText(label), parent) {
  setObjectName(QStringLiteral("scannedDocumentsGroup"));
  setTextFormat(Qt::PlainText);
  KVText::mono(11, KvTokens::of(this).mutedText, 500, 1.4).applyTo(this);
  setContentsMargins(2, 8, 2, 0);
}

QString ScannedDocumentsGroupLabel::shownText(const QString& label) {
  return QStringLiteral("-- ") + label.toUpper();
}

// ---- list ----

QString ScannedDocumentsList::bucketLabel(ScannedDocumentDateBucket bucket, const AppLocalizations& l10n) {
  switch (bucket) {
    case ScannedDocumentDateBucket::today:
      return l10n.scans_today();
    case ScannedDocumentDateBucket::yesterday:
      return l10n.scans_yesterday();
    case ScannedDocumentDateBucket::earlier:
      break;
  }
  return l10n.scans_earlier();
}

// Documents are taken in the order given and not sorted, so a bucket can get several headers:
// today, today, earlier gives header, row, row, header, row, while today, earlier, today gives
// three headers.
QList<ScannedDocumentsList::ListEntry> ScannedDocumentsList::buildGroupedItems(const ScannedDocumentList& documents,
                                                                              const AppLocalizations& l10n) {
  const QDateTime now = AppClock::now();
  QList<ListEntry> entries;
  std::optional<ScannedDocumentDateBucket> previous;
  for (const ScannedDocumentRef& document : documents) {
    const ScannedDocumentDateBucket bucket = document->displayDateBucketAt(now);
    if (bucket != previous) entries.append(ListEntry{bucketLabel(bucket, l10n), nullptr});
    previous = bucket;
    entries.append(ListEntry{QString(), document});
  }
  return entries;
}

ScannedDocumentsList::ScannedDocumentsList(Props props, QWidget* parent)
    : QScrollArea(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("scannedDocumentsList"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);

  // The column keeps a readable width in a wide window, centred.
  _content = new QWidget();
  _content->setAutoFillBackground(false);
  auto* centring = new QHBoxLayout(_content);
  centring->setContentsMargins(20, 16, 20, 96);  // room below for the floating button
  _column = new QWidget(_content);
  _column->setMaximumWidth(kMaxContentWidth);
  _column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centring->addWidget(_column, 1, Qt::AlignHCenter | Qt::AlignTop);
  _layout = new QVBoxLayout(_column);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(kSpacing);
  _layout->setAlignment(Qt::AlignTop);

  const AppLocalizations& l10n = l10n::catalogueFor(this);
  KvSearchField::Props search;
  search.controller = _props.controller;
  search.hint = _props.hint;
  search.onChanged = [this](const QString& text) {
    // Copied before the call: the handler may lead to setProps, which replaces _props and would
    // destroy the function while it runs.
    const std::function<void(const QString&)> changed = _props.onQueryChanged;
    if (changed) changed(text);
  };
  _searchField = new KvSearchField(std::move(search), _column);
  _searchField->setObjectName(QStringLiteral("scannedDocumentsSearch"));
  _layout->addWidget(_searchField);
  _count = new KvLabel({.text = l10n.scans_libraryCount(int(_props.documents.size())),
                        .fontSize = 12,
                        .color = &KvTokens::mutedText},
                       _column);
  _count->setObjectName(QStringLiteral("scannedDocumentsCount"));
  _layout->addWidget(_count);
  setWidget(_content);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillViewport(); });
  rebuildEntries();
}

ScannedDocumentsList::~ScannedDocumentsList() = default;

void ScannedDocumentsList::setProps(Props props) {
  _props = std::move(props);
  _count->setText(l10n::catalogueFor(this).scans_libraryCount(int(_props.documents.size())));
  rebuildEntries();
}

void ScannedDocumentsList::rebuildEntries() {
  _entries = buildGroupedItems(_props.documents, l10n::catalogueFor(this));
  // Everything after the count line goes; rows of documents still listed wait to be placed again.
  QSet<const ScannedDocument*> listed;
  for (const ScannedDocumentRef& document : _props.documents) listed.insert(document.get());
  // Documents are matched by address, not by id, so one delivered again as a new object gets a new
  // row. This pass comes before the layout is emptied, because the loop below keeps just the rows
  // still in _rows.
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (!it.value() || !listed.contains(it.key())) {
      if (it.value()) {
        it.value()->hide();
        it.value()->deleteLater();  // a row's own tap may be what brought us here
      }
      it = _rows.erase(it);
    } else {
      ++it;
    }
  }
  while (_layout->count() > 2) {
    QLayoutItem* item = _layout->takeAt(2);
    if (QWidget* w = item->widget()) {
      if (auto* row = qobject_cast<ScanDocumentRow*>(w); row && _rows.contains(row->document().get())) {
        row->hide();
      } else {
        w->hide();
        w->deleteLater();
      }
    }
    // takeAt hands over the layout item but leaves its widget alone, so a kept row lives on,
    // hidden, under _column.
    delete item;
  }
  _built = 2;
  _builtHeight = itemHeight(_searchField) + kSpacing + itemHeight(_count);
  fillViewport();
}

// A column without a width falls back on the viewport less the two side margins of 20: 500 gives
// 460, and 1000 gives 760, the cap.
int ScannedDocumentsList::itemHeight(QWidget* item) const {
  const int width = _column->width() > 0 ? _column->width() : qMin(kMaxContentWidth, qMax(0, viewport()->width() - 40));
  if (item->hasHeightForWidth() && width > 0) return item->heightForWidth(width);
  return item->sizeHint().height();
}

QWidget* ScannedDocumentsList::makeEntry(const ListEntry& entry) {
  if (entry.isHeader()) return new ScannedDocumentsGroupLabel(entry.header, _column);
  if (const auto it = _rows.constFind(entry.document.get()); it != _rows.constEnd() && it.value()) {
    ScanDocumentRow* row = it.value();
    row->show();
    return row;
  }
  // The tap reads onOpen when it happens, so a kept row uses the handler of the latest setProps.
  // It runs a copy, as the handler may replace _props in turn.
  const QPointer<ScannedDocumentsList> guard(this);
  const ScannedDocumentRef document = entry.document;
  auto* row = new ScanDocumentRow(
      document,
      [guard, document] {
        if (!guard) return;
        const std::function<void(const ScannedDocumentRef&)> open = guard->_props.onOpen;
        if (open) open(document);
      },
      _column);
  row->setObjectName(QString(QStringLiteral("scannedDocumentRow_") + document->id));
  _rows.insert(document.get(), row);
  return row;
}

void ScannedDocumentsList::fillViewport() {
  // Adding an item can move the scroll bar, whose signal calls back in here; _built advances only
  // once an item is in place, so a nested run would make the same entry twice.
  if (_filling) return;
  _filling = true;
  // Made until a screen's height past the visible end is covered.
  const int wanted = verticalScrollBar()->value() + 2 * qMax(viewport()->height(), 200);
  // With a viewport 800 high, items are made until _builtHeight reaches 1600 at the top, or 2100
  // when scrolled to 500. The floor of 200 lets a list without height aim for 400.
  while (_built < itemCount() && _builtHeight < wanted) {
    QWidget* item = makeEntry(_entries[_built - 2]);
    _layout->addWidget(item);
    item->show();
    _builtHeight += kSpacing + itemHeight(item);
    ++_built;
  }
  _filling = false;
}

void ScannedDocumentsList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // A list that shrinks needs no more items than it has.
  if (event->size().height() > event->oldSize().height()) fillViewport();
}

QList<ScanDocumentRow*> ScannedDocumentsList::rows() const {
  QList<ScanDocumentRow*> out;
  // Read from the layout and not from _rows, which has no order and may also hold kept rows that
  // are not placed again yet.
  for (int i = 2; i < _layout->count(); ++i)
    if (auto* row = qobject_cast<ScanDocumentRow*>(_layout->itemAt(i)->widget())) out.append(row);
  return out;
}

QStringList ScannedDocumentsList::groupLabels() const {
  QStringList out;
  for (int i = 2; i < _layout->count(); ++i)
    if (auto* label = qobject_cast<ScannedDocumentsGroupLabel*>(_layout->itemAt(i)->widget())) out.append(label->text());
  return out;
}
