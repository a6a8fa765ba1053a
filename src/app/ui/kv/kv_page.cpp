/*
 * Lets a page react to its window's width and assembles the page's padded body, header and
 * scrolling pane. The watch filters events of a view and its window, compares the width with the
 * narrow limit and signals only when the answer changes; the page body answers by swapping its
 * margins. The header and the pane take no part in this: they build their layouts once, in their
 * constructors.
 */
#include "ui/kv/kv_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_wrap_layout.h"
#include "ui/theme/kv_tokens.h"

// A null `context` counts as not narrow.
bool kvIsNarrow(const QWidget* context) { return context && kvIsNarrowWidth(context->window()->width()); }

KvNarrowWatch::KvNarrowWatch(QWidget* context) : QObject(context), _context(context) {
  context->installEventFilter(this);
  watchWindow();
  // The starting state is read without a signal, so a user of the watch asks `isNarrow` first and
  // then listens.
  _narrow = kvIsNarrow(_context);
}

void KvNarrowWatch::watchWindow() {
  QWidget* window = _context->window();
  if (window == _window) return;
  if (_window) _window->removeEventFilter(this);
  _window = window;
  if (_window && _window != _context) _window->installEventFilter(this);
}

void KvNarrowWatch::check() {
  const bool narrow = kvIsNarrow(_context);
  // A resize from 1200 to 1130 stops here; one from 1130 to 1100 goes on and signals true.
  if (narrow == _narrow) return;
  _narrow = narrow;
  Q_EMIT narrowChanged(narrow);
}

bool KvNarrowWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _context && event->type() == QEvent::ParentChange) {
    watchWindow();
    check();
  } else if (watched == _window && event->type() == QEvent::Resize) {
    check();
  }
  return QObject::eventFilter(watched, event);
}

KvPageBody::KvPageBody(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _watch(new KvNarrowWatch(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  // Needs the layout installed above, and sets the first margins, which no signal announces.
  applyPadding();
  connect(_watch, &KvNarrowWatch::narrowChanged, this, [this] { applyPadding(); });
}

void KvPageBody::applyPadding() { layout()->setContentsMargins(_watch->isNarrow() ? kNarrow : kWide); }

KvPageHeader::KvPageHeader(Props props, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, kBottomGap);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  outer->addLayout(row);

  auto* column = new QWidget(this);
  auto* texts = new QVBoxLayout(column);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  _eyebrow = new KvEyebrow({.text = props.eyebrow}, column);
  _title = new KvLabel({.text = props.title,
                        .fontSize = 30,
                        .fontWeight = 700,
                        .letterSpacing = -0.7,
                        .color = &KvTokens::text,
                        .maxLines = 2,
                        .lineHeight = 1.2},
                       column);
  texts->addWidget(_eyebrow);
  texts->addSpacing(4);
  texts->addWidget(_title);
  // A subtitle that is present but empty still gets its label and gap.
  if (props.subtitle) {
    _subtitle = new KvLabel({.text = *props.subtitle, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 2},
                            column);
    texts->addSpacing(6);
    texts->addWidget(_subtitle);
  }
  QSizePolicy columnPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  columnPolicy.setHeightForWidth(true);
  column->setSizePolicy(columnPolicy);
  // The stretch gives the texts the width the actions leave, and both sides line up at their feet.
  row->addWidget(column, 1, Qt::AlignBottom);

  if (!props.actions.isEmpty()) {
    row->addSpacing(16);
    _actions = new QWidget(this);
    auto* wrap = new KvWrapLayout(10, 10, _actions);
    for (QWidget* action : props.actions) wrap->addWidget(action);
    QSizePolicy actionsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    actionsPolicy.setHeightForWidth(true);
    _actions->setSizePolicy(actionsPolicy);
    row->addWidget(_actions, 0, Qt::AlignBottom);
  }
  // The fixed vertical policy keeps the header from taking a page's spare height.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

namespace kv_page {

void scrollOnlyWhenHeld(QAbstractScrollArea* area, bool held) {
  area->setVerticalScrollBarPolicy(held ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

}  // namespace kv_page

KvPaneScroll::KvPaneScroll(QWidget* child, QMargins padding, QWidget* parent) : QScrollArea(parent), _child(child) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  // The padding belongs to this inner widget, so it scrolls with the child.
  auto* content = new QWidget();
  content->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(padding);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  setWidget(content);
  content->setAutoFillBackground(false);  // the scroll area turned it on: what lies below shows through
}

// Viewport margins lie outside what scrolls, and each call replaces the last: 40 and 0 after 0 and
// 20 leave only 40 at the top.
void KvPaneScroll::setRoom(int top, int bottom) { setViewportMargins(0, top, 0, bottom); }
