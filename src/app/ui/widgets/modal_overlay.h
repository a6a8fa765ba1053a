// A modal layer over a whole window: a coloured barrier with the content above it. It opens and
// closes with a fade, keeps the keyboard focus inside itself while open (Tab and Shift+Tab go round
// its own controls and never reach the page beneath), keeps the window's shortcuts of the views
// beneath it from acting, gives the focus back to the control that had it (the one that opened
// it) when it closes, and never blocks: it lives on the application's event loop like any widget.
// Closing it deletes it and its content.
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;

class ModalOverlay : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QColor barrierColor = QColor(0, 0, 0, 138);  // black at 54 %
    QString barrierLabel;                        // what screen readers call the barrier
    bool barrierDismissible = false;             // a click on the bare barrier or Escape closes
    int transitionMs = 200;
    QEasingCurve curve = QEasingCurve::OutCubic;
    // The content also slides up into place from this fraction of the overlay's height below.
    double slideFraction = 0;
  };

  // Set to true on the control inside an overlay's content that takes the focus when the overlay
  // opens; without one, the first control Tab reaches inside takes it.
  static constexpr const char* kFirstFocusProperty = "overlayFirstFocus";
  // Set to true on the application's root view: overlays cover it, inside its theme and catalogue.
  static constexpr const char* kApplicationRootProperty = "applicationRoot";
  // The widget an overlay of `anchor` covers: its nearest application root, else its window.
  static QWidget* hostFor(const QWidget* anchor);
  // Set to true on an overlay whose content builds itself anew in another language (the sign-in
  // card): a change of language need not wait for it to close.
  static constexpr const char* kFollowsLanguageProperty = "overlayFollowsLanguage";
  // The overlays open over `host` (none closing) whose content keeps the language it was built in.
  static QList<ModalOverlay*> keepingLanguage(const QWidget* host);
  // Set on a host (an int, in pixels) to keep a band along its top uncovered: the window's own
  // title bar stays usable under every page and dialog.
  static constexpr const char* kTopInsetProperty = "overlayTopInset";
  // Keeps the top `inset` pixels of `host` free of overlays, those open included.
  static void setTopInset(QWidget* host, int inset);
  // The part of `host` that its overlays cover.
  static QRect coveredArea(const QWidget* host);

  // Shows the content that `build` makes (given the overlay as its parent, so that it is already
  // inside the localisation and theme scope) above the application root of `anchor`.
  static ModalOverlay* open(QWidget* anchor, Options options, const std::function<QWidget*(QWidget* parent)>& build);
  // The overlay open on the window of `anchor` under that object name, or none.
  static ModalOverlay* find(const QWidget* anchor, const QString& objectName);

  QWidget* content() const { return _content; }
  bool isClosing() const { return _closing; }
  // Fades out, then deletes the overlay; `closed` is emitted once, when it goes.
  void close();
  ~ModalOverlay() override;

 Q_SIGNALS:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ModalOverlay(QWidget* host, Options options);
  void start(QWidget* content);
  void setProgress(double value);
  void placeContent();
  void keepFocusInside(QWidget* now);
  // Whether `w` lies in a layer stacked above this one (a newer overlay, a snack bar).
  bool aboveThis(const QWidget* w) const;
  // The focus back to the control that had it before the overlay opened, once.
  void giveFocusBack();

  QWidget* _host;
  QWidget* _content = nullptr;
  Options _options;
  double _progress = 0;
  bool _closing = false;
  QVariantAnimation _transition;
  QPointer<QGraphicsOpacityEffect> _fade;
  // The control that had the focus when the overlay opened, and the views it lay in (nearest first):
  // where that control is gone, the focus goes to the first control of the nearest one still shown.
  QPointer<QWidget> _opener;
  QList<QPointer<QWidget>> _openerPlaces;
  bool _focusGivenBack = false;
};
