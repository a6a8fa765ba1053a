// Page scaffolding of the desktop screens: the narrow-window test, the page body with its padding,
// the page header, and a scrolling pane.
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <optional>

class KvEyebrow;
class KvLabel;

// Windows narrower than this many logical pixels get the narrow layouts.
constexpr int kKvNarrowBelow = 1120;

// Whether a window `width` logical pixels wide is narrow (1119 is, 1120 is not).
constexpr bool kvIsNarrowWidth(int width) { return width < kKvNarrowBelow; }
// Whether the window of `context` is narrow.
bool kvIsNarrow(const QWidget* context);

// Tells when the window of a view crosses the narrow width, also after the view moved to another
// window. Lives as long as the view.
class KvNarrowWatch : public QObject {
  Q_OBJECT
 public:
  explicit KvNarrowWatch(QWidget* context);

  bool isNarrow() const { return _narrow; }

 Q_SIGNALS:
  void narrowChanged(bool narrow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void check();

  QWidget* _context;
  QPointer<QWidget> _window;
  bool _narrow = false;
};

// The padding around a page's column: 40/36/40/28 (left, top, right, bottom), 20/28/20/20 in a
// narrow window.
class KvPageBody : public QWidget {
  Q_OBJECT
 public:
  static constexpr QMargins kWide{40, 36, 40, 28};
  static constexpr QMargins kNarrow{20, 28, 20, 20};

  // Takes ownership of `child`.
  explicit KvPageBody(QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  KvNarrowWatch* narrowWatch() const { return _watch; }

 private:
  void applyPadding();

  QWidget* _child;
  KvNarrowWatch* _watch;
};

// A page's header: eyebrow, title and optional subtitle on the left; the actions at the end,
// wrapping onto further rows when they do not fit; 28 px of space below.
class KvPageHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBottomGap = 28;

  struct Props {
    QString eyebrow;
    QString title;
    std::optional<QString> subtitle;
    QList<QWidget*> actions;  // taken over by the header
  };

  explicit KvPageHeader(Props props, QWidget* parent = nullptr);

  KvLabel* title() const { return _title; }
  KvLabel* subtitle() const { return _subtitle; }
  QWidget* actionsBox() const { return _actions; }

 private:
  KvEyebrow* _eyebrow;
  KvLabel* _title;
  KvLabel* _subtitle = nullptr;
  QWidget* _actions = nullptr;
};

// A vertically scrolling pane around `child` with the given padding; its scroll bar's thumb stays
// visible while there is anything to scroll and can be dragged.
class KvPaneScroll : public QScrollArea {
  Q_OBJECT
 public:
  // Takes ownership of `child`.
  KvPaneScroll(QWidget* child, QMargins padding = {}, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }

  // Keeps empty room of `top` and `bottom` pixels above and below what scrolls (for a card that
  // stands there for a while, over nothing of the pane); 0 and 0 give it back.
  void setRoom(int top, int bottom);
  QMargins room() const { return viewportMargins(); }

 private:
  QWidget* _child;
};

namespace kv_page {

// For a scroll view that is made as tall as its content: shows its vertical scroll bar only while
// it is `held` below the height its content needs at its width. A bar shown while the content fits
// (left over from a narrower layout) would narrow the content, wrap a line more, and stay for a line
// that fits.
void scrollOnlyWhenHeld(QAbstractScrollArea* area, bool held);

}  // namespace kv_page
