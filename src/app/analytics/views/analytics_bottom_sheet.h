// The frame of the analytics bottom sheets (the key figure's drill-down, the AI answer): a box on
// the page background with rounded top corners and a drag handle over the body, never taller than
// 88 % of the window. `showAnalyticsBottomSheet` lays it over the application's root view; a tap
// outside it or a drag down by its top closes it.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>

class ModalOverlay;
class QVBoxLayout;

// The scrolling part of a sheet's body: as tall as its content (at the width it has) until the sheet
// runs out of room, then it scrolls. A change of the content's layout (an answer after the
// loading text) reaches the sheet, which takes its height from this part's hint.
class AnalyticsSheetScrollPart : public QScrollArea {
 public:
  explicit AnalyticsSheetScrollPart(QWidget* content, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class AnalyticsBottomSheetScaffold : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxHeightShare = 0.88;
  static constexpr double kRadius = 24;
  static constexpr int kHandleWidth = 42;
  static constexpr int kHandleHeight = 5;
  static constexpr int kHandleTop = 10;
  // The strip along the top where a drag starts.
  static constexpr int kHandleStrip = 28;

  // `body` is the sheet's content (a column of views); it may shrink to fit, and scrolls inside
  // the sheet where it holds a scroll view.
  explicit AnalyticsBottomSheetScaffold(QWidget* body = nullptr, QWidget* parent = nullptr);

  QWidget* body() const { return _body; }
  // Replaces the body (the previous one is deleted).
  void setBody(QWidget* body);
  QRect handleRect() const;

  // The height the sheet takes in a window `windowHeight` high.
  int heightIn(int windowHeight) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _column;
  QWidget* _body = nullptr;
};

// Shows the sheet made around the body that `buildBody` makes (given its parent, inside the
// root view's theme and catalogue) and gives its overlay; closing the overlay deletes both.
ModalOverlay* showAnalyticsBottomSheet(QWidget* context, const std::function<QWidget*(QWidget* parent)>& buildBody);
