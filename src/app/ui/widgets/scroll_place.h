// Keeping the reader's place when a scrolling view puts new content in: the vertical position is
// taken back as soon as the new content is tall enough for it (its layout settles on a later turn
// of the event loop), and given up when the layout has settled without reaching it.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace scroll_place {

// The vertical position to take back; none when nothing was scrolled.
inline int of(const QAbstractScrollArea* area) { return area ? area->verticalScrollBar()->value() : 0; }

inline void restore(QAbstractScrollArea* area, int value) {
  if (!area || value <= 0) return;
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(value);
  if (bar->value() == value) return;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, connection](int, int maximum) {
    bar->setValue(std::min(value, maximum));
    if (bar->value() == value) QObject::disconnect(*connection);
  });
  // The new content is laid out by the posted layout requests of the next turns.
  QTimer::singleShot(0, bar, [connection, bar = QPointer<QScrollBar>(bar)] {
    QTimer::singleShot(0, bar, [connection] { QObject::disconnect(*connection); });
  });
}

}  // namespace scroll_place
