// The kit's month calendar: the month and year between the kit's chevron buttons, the weekday names,
// and the days as round marks (the chosen day filled with the accent colour, today ringed in it,
// the days of the neighbouring months muted, the days outside the allowed range faint). It has no
// week numbers and mirrors from right to left: the week's first day stands at the right, and
// "previous month" at the right pointing right. The keyboard works as in the standard calendar
// underneath (the arrow keys move the day, Page Up and Page Down the month, Enter picks), and so do
// its range, selection and signals.
#pragma once

#include <QCalendarWidget>

class KvIconButton;
class KvLabel;
class QTableView;

class KvCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  static constexpr int kNavButtonSize = 32;
  static constexpr int kHeaderGap = 8;   // between the month's title row and the weekday names
  static constexpr double kMarkMaxSide = 34;

  explicit KvCalendar(QWidget* parent = nullptr);

  // The title row: the month shown with its year, and the buttons to the months before and after
  // (each hidden at the end of the range, its place kept).
  KvLabel* title() const { return _title; }
  KvIconButton* previousButton() const { return _previous; }
  KvIconButton* nextButton() const { return _next; }
  // The grid of weekday names and days, which takes the keyboard.
  QTableView* grid() const { return _grid; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
  bool event(QEvent* event) override;

 private:
  void applyLook();
  void reapplyLook();
  void refreshTitle();

  QWidget* _header = nullptr;
  KvLabel* _title = nullptr;
  KvIconButton* _previous = nullptr;
  KvIconButton* _next = nullptr;
  QTableView* _grid = nullptr;
  bool _applyingLook = false;
};
