// The view that shows the guided tour over the shell's frame: the welcome card over a dimmed
// backdrop, the spotlight and the card of the running step, the resume chip while the user is on
// another tab than the step's, and the voice panel over a dimmed backdrop. Beside drawing it keeps
// the highlighted element's rectangle current, scrolls the element into view, handles Escape
// (unless a dialog is open over the window: the key is the dialog's then), keeps the keyboard inside
// the welcome card and the voice panel while they are up (their first control takes the focus when
// they show), announces each step to screen readers, and says how the tour ended. The step's card
// is placed again whenever its content changes, at the height of its new content, beside its
// element and never over it (the sides mirror from right to left), and over none of the page's
// texts and controls: where its usual place covers one, it goes to the nearest place that covers
// none, and where no such place is free, the pane the element scrolls in keeps empty room for it
// above or below (the page scrolls) until the step changes. A step whose element is not shown
// highlights its stand-in, if it names one.
//
// The notice after the tour goes through the window's snack bar messenger, like every other notice
// at the bottom of the window: it waits there for a notice already on screen, then shows for six
// seconds, after which the controller's notice is cleared. A notice that replaces another takes the
// other one back first.
//
// Pointer input: during a running step the application under the tour stays usable, the highlighted
// element included. Qt hands a click to the top-most widget under the pointer, so the layer takes
// no pointer input then, and the pieces that do (the step's card, the resume chip, the compact
// overlay) stand above it as children of the layer's parent, placed in the layer's coordinates.
// With the welcome card or the voice panel up, the layer takes every click.
//
// The element is measured once after every frame that the window draws while the step shows on its
// own tab (no frame is requested for it but the first); the spotlight and the card are placed anew
// only when the rectangle moves by a whole pixel.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "onboarding/tour_model.h"
#include "onboarding/views/tour_guide_overlay.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_spotlight.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "onboarding/views/tour_voice_panel.h"
#include "onboarding/views/tour_welcome_card.h"
#include "ui/widgets/app_messenger.h"

class KvPaneScroll;
class TourAnnouncer;
class TourController;

namespace tour_layer {
// The whole-pixel form of a rectangle: left, top, width and height, each truncated, joined by ",";
// "x" for none. Two rectangles with the same signature are the same to the tour.
QString rectSignature(const std::optional<QRectF>& rect);
}  // namespace tour_layer

class TourLayer : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kEnsureVisibleDelay{320};
  static constexpr std::chrono::milliseconds kToastDuration{6000};
  static constexpr int kScrollMs = 250;
  static constexpr double kScrollAlignment = 0.3;
  static constexpr QRgb kBackdrop = 0x731A1612;  // #1A1612 at 45 %
  static constexpr int kTooltipTop = 110;          // the card without a rectangle
  static constexpr int kEdge = 24;                 // chip and welcome card from the edges
  static constexpr int kRoomLeft = 40;             // height a pane keeps for what scrolls beside the card's room

  struct Options {
    PeriodicTimerFactory timers;       // of the scroll into view and the notice; default the event loop's
    TourAnnouncer* announcer = nullptr;  // default: an Alert event of a hidden label
    int bottomInset = 0;               // the safe area at the bottom (compact layout)
  };

  explicit TourLayer(TourController& controller, QWidget* parent = nullptr);
  TourLayer(TourController& controller, Options options, QWidget* parent = nullptr);
  ~TourLayer() override;

  // What shows now (none when not shown).
  QWidget* backdrop() const { return _backdrop; }
  TourWelcomeCard* welcomeCard() const { return _welcome; }
  TourSpotlight* spotlight() const { return _spotlight; }
  TourTooltipCard* tooltipCard() const { return _tooltip; }
  TourResumeChip* resumeChip() const { return _chip; }
  TourVoicePanel* voicePanel() const { return _voice; }
  // The notice handed to the window's snack bar messenger (0 when none is out).
  SnackTicket toastTicket() const { return _toastTicket; }
  TourGuideOverlay* compactOverlay() const { return _compactOverlay; }

  // The highlighted element's rectangle as last published, in the layer's coordinates.
  std::optional<QRect> anchorRect() const { return _anchorRect; }
  // How often a new rectangle was published (each one places the spotlight and the card anew).
  int anchorRectPublishes() const { return _publishes; }
  bool isMeasuring() const { return _measuring; }
  bool escapeHandlerInstalled() const { return _keyHandlerOn; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // With the welcome card or the voice panel up, what their cards leave goes no further.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // With the welcome card or the voice panel up, Tab and Shift+Tab go round them only.
  bool focusNextPrevChild(bool next) override;

 private:
  void takeFocusInto(QWidget* piece);
  // The texts and controls of the page under the layer, where they show, in the layer's coordinates.
  QList<QRectF> pageContent() const;
  // Where no place beside the element is free, the pane it scrolls in keeps empty room above or
  // below it for the card (until the step changes), and scrolls it into sight.
  void makeRoom(int cardHeight);
  void releaseRoom();
  void giveFocusBack(QWidget* piece);
  void onControllerChanged();
  void runSideEffects();
  void showToast(TourToast toast);
  void startToastTimer();
  void withdrawToast();
  void onSnackShown(SnackTicket ticket);
  void rebuild();
  void placePieces();
  void placeAfterMove();
  void raisePiecesBesideLayer();
  void setKeyHandler(bool on);
  void armMeasuring();
  void unwatchWindow();
  void measureOnce();
  void scrollStepIntoView();
  void announceCurrentStep();
  bool handleEscape();
  // The element the step highlights now: its own, or its stand-in while its own is not shown.
  QString shownAnchorId(const TourStep& step) const;
  QWidget* inputHost() const;
  QRect toHost(const QRect& inLayer) const;

  TourController& _controller;
  Options _options;
  std::unique_ptr<TourAnnouncer> _ownAnnouncer;

  bool _measuring = false;
  bool _measureArmed = false;
  std::optional<QRect> _anchorRect;
  QString _anchorShownId;  // the element `_anchorRect` belongs to
  QString _rectSignature = QStringLiteral("x");
  int _publishes = 0;
  std::unique_ptr<PeriodicTimer> _toastTimer;
  std::optional<TourToast> _shownToast;
  std::unique_ptr<PeriodicTimer> _ensureVisibleTimer;
  QString _ensureVisibleKey;
  int _announcedIndex = -1;
  bool _keyHandlerOn = false;
  QPointer<QWidget> _watchedWindow;
  QPointer<QWindow> _watchedHandle;

  QPointer<QWidget> _focusBeforePiece;  // what had the focus before the welcome card or voice panel
  QPointer<KvPaneScroll> _room;          // the pane keeping room for the card, and the step it keeps it for
  int _roomIndex = -1;
  int _roomHeight = 0;  // the room kept, for a card of that height and its gaps
  QPointer<QWidget> _backdrop;
  QPointer<TourWelcomeCard> _welcome;
  QPointer<TourSpotlight> _spotlight;
  QPointer<TourTooltipCard> _tooltip;
  QPointer<TourResumeChip> _chip;
  QPointer<TourVoicePanel> _voice;
  QPointer<SnackMessenger> _toastMessenger;
  SnackTicket _toastTicket = 0;
  QPointer<TourGuideOverlay> _compactOverlay;
};
