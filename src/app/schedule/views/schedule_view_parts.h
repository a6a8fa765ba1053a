// The pieces the day view and the week grid share: a booking block, the hour-label column, the
// now marker and a day column holding hour lines and blocks. They draw what they are given and
// report taps through callbacks; the views place them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QAbstractButton>
#include <QWidget>

class QPainter;
#include <functional>

#include "schedule/booking.h"
#include "schedule/views/schedule_layout.h"

namespace kv_schedule {

using OpenBooking = std::function<void(const Booking&)>;

// `text` drawn in `rect` of `widget`, aligned for the widget's direction (leading is the left in a
// left-to-right widget, the right in a mirrored one). The text's own reading direction is
// `textDirection`; by default it follows the text, so that an English count label or an Arabic
// name reads right in either layout. `wrap` breaks it into lines at word boundaries.
void drawLabel(QPainter& painter, const QWidget* widget, const QRectF& rect, Qt::Alignment alignment,
               const QString& text, Qt::LayoutDirection textDirection = Qt::LayoutDirectionAuto, bool wrap = false);

// Room above and below the grid for the hour labels, which sit 7 pixels above their line.
inline constexpr int kLabelOverhang = 8;

// One booking: the patient name, the time range when there is room, and in the day view the
// notes. A tap calls `onTap` with the booking. A button: Tab reaches it, Space, Return and Enter
// open it as a tap does.
class KvApptBlock : public QAbstractButton {
  Q_OBJECT
 public:
  KvApptBlock(Booking booking, bool compact, OpenBooking onTap, QWidget* parent = nullptr);

  const Booking& booking() const { return _booking; }
  bool compact() const { return _compact; }
  ApptBlockContent content() const;
  bool isHovered() const { return _hovered; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Booking _booking;
  bool _compact;
  OpenBooking _onTap;
  bool _hovered = false;
};

// The hour labels beside the grid, 52 pixels wide; the grid's top is `kLabelOverhang` below the
// widget's top.
class KvHourLabels : public QWidget {
  Q_OBJECT
 public:
  explicit KvHourLabels(QWidget* parent = nullptr);
  void setScale(int startMin, int endMin, double pxPerMin);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _startMin = 480;
  int _endMin = 1020;
  double _pxPerMin = kKvSchedDefaultPxPerMin;
};

// The marker of the current time: an accent bar with a dot at its leading end. Pointer events
// pass through it. Its geometry is set by `placeNowLine`.
class KvNowLine : public QWidget {
  Q_OBJECT
 public:
  explicit KvNowLine(QWidget* parent = nullptr);
  double y() const { return _y; }
  void setY(double y) { _y = y; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _y = 0;
};

// Puts `line` over `column` (a sibling) at grid position `y`: the bar from 4 pixels before the
// column's leading edge to its trailing edge, 2 pixels high, and a 10-pixel dot at the start.
void placeNowLine(KvNowLine* line, const QRect& column, double y, Qt::LayoutDirection direction);

// One day on the time scale: hour lines, the day's blocks in their lanes and, when there are no
// bookings and an empty text is given, that text centred over the column.
class KvDayColumn : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<Booking> bookings;
    bool compact = false;
    bool today = false;       // tinted background
    bool leftBorder = false;  // a 1-pixel border on the leading edge
    QString emptyText;
    OpenBooking onOpen;
  };
  explicit KvDayColumn(Props props, QWidget* parent = nullptr);

  // The scale and grid height; places the blocks for the column's current width.
  void setScale(int startMin, int endMin, double pxPerMin, double gridHeight);

  int laneCount() const { return _lanes.laneCount; }
  QList<KvApptBlock*> blocks() const { return _blocks; }
  const Props& props() const { return _props; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeBlocks();

  Props _props;
  KvLanes _lanes;
  QList<KvApptBlock*> _blocks;
  int _startMin = 480;
  int _endMin = 1020;
  double _pxPerMin = kKvSchedDefaultPxPerMin;
  double _gridHeight = 0;
};

// The block of `laned` created in `column` and placed there (mirrored in a right-to-left column).
KvApptBlock* _positionedApptBlock(bool compact, int laneCount, const KvLanedBooking& laned, const OpenBooking& onTap,
                                  int startMin, double columnWidth, double gridHeight, double pxPerMin,
                                  QWidget* column);

}  // namespace kv_schedule
