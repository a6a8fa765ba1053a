// The Schedule tab's views of its bookings: one day on a vertical time scale (`KvDayTimeline`),
// the seven days of a week as columns on one shared scale (`KvWeekGrid`) and the row of seven day
// buttons above the day view (`KvWeekStrip`). They keep no state of their own: the page builds
// them from its bookings (again whenever those change and once a minute) and hears of taps
// through the callbacks. Days are calendar dates, so a week over a daylight-saving change still
// has seven whole days.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QList>
#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "schedule/booking.h"
#include "schedule/views/schedule_layout.h"
#include "schedule/views/schedule_view_parts.h"

class KvDayTimeline : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QList<Booking> bookings;  // the shown day's, earliest first
    bool showNow = false;     // the shown day is today
    QDateTime now;
    std::function<void(const Booking&)> onOpen;
    QString emptyText;
  };
  explicit KvDayTimeline(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  // Moves the now line; nothing is made again.
  void setNow(const QDateTime& now);
  KvSchedRange range() const { return _range; }
  double pxPerMin() const { return _pxPerMin; }
  double gridHeight() const { return _range.minutes() * _pxPerMin; }
  kv_schedule::KvDayColumn* column() const { return _column; }
  // None unless "show now" is set.
  kv_schedule::KvNowLine* nowLine() const { return _nowLine; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relayout();

  Props _props;
  KvSchedRange _range;
  double _pxPerMin = kKvSchedDefaultPxPerMin;
  kv_schedule::KvHourLabels* _labels;
  kv_schedule::KvDayColumn* _column;
  kv_schedule::KvNowLine* _nowLine = nullptr;
};

class KvWeekDayHeader;

class KvWeekGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 84;
  static constexpr int kHeaderGap = 6;

  struct Props {
    QDateTime weekStart;                       // local midnight of the week's Monday
    QMap<QDate, QList<Booking>> bookingsByDay;   // a day missing from the map has no bookings
    QDateTime today;                           // local start of today
    QDateTime now;
    QString localeTag;
    std::function<void(const QDateTime&)> onSelectDay;  // the tapped day's local start
    std::function<void(const Booking&)> onOpen;
  };
  explicit KvWeekGrid(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  // Moves the now line; nothing is made again.
  void setNow(const QDateTime& now);
  KvSchedRange range() const { return _range; }
  double pxPerMin() const { return _pxPerMin; }
  double gridHeight() const { return _range.minutes() * _pxPerMin; }
  QList<QDate> days() const { return _days; }
  QList<kv_schedule::KvDayColumn*> columns() const { return _columns; }
  QList<KvWeekDayHeader*> headers() const { return _headers; }
  // kHeaderHeight, or more where a day's header needs more for its lines.
  int headerHeight() const;
  // The column holding the now line, none when today is not in the week.
  int nowColumn() const { return _nowColumn; }
  kv_schedule::KvNowLine* nowLine() const { return _nowLine; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relayout();

  Props _props;
  QList<QDate> _days;
  KvSchedRange _range;
  double _pxPerMin = kKvSchedDefaultPxPerMin;
  QList<KvWeekDayHeader*> _headers;
  kv_schedule::KvHourLabels* _labels;
  QList<kv_schedule::KvDayColumn*> _columns;
  int _nowColumn = -1;
  kv_schedule::KvNowLine* _nowLine = nullptr;
};

// One day header of the week grid: weekday, day of the month in a circle (filled on today) and
// the day's count label; a button (Tab reaches it, the pointer, Space, Return and Enter press it).
class KvWeekDayHeader : public QAbstractButton {
  Q_OBJECT
 public:
  struct Props {
    QString weekday;  // "MON"
    QString dayOfMonth;
    QString count;    // "2 appts"
    bool today = false;
    std::function<void()> onTap;
  };
  explicit KvWeekDayHeader(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  // The height its lines take with all their ink (a script of another font may reach lower).
  int neededHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Props _props;
  bool _hovered = false;
};

class KvWeekStripButton;

class KvWeekStrip : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QDateTime weekStart;
    QDateTime selectedDay;
    QDateTime today;
    QString localeTag;
    QString todayLabel;
    std::function<int(const QDateTime&)> count;
    std::function<void(const QDateTime&)> onSelect;
  };
  explicit KvWeekStrip(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  QList<KvWeekStripButton*> buttons() const { return _buttons; }

 private:
  Props _props;
  QList<KvWeekStripButton*> _buttons;
};

// One day of the week strip: a button, as the day headers are.
class KvWeekStripButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Props {
    QString title;  // "MON · TODAY"
    QString dayOfMonth;
    QString count;
    bool selected = false;
    std::function<void()> onTap;
  };
  explicit KvWeekStripButton(Props props, QWidget* parent = nullptr);
  const Props& props() const { return _props; }
  bool isHovered() const { return _hovered; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Props _props;
  bool _hovered = false;
};
