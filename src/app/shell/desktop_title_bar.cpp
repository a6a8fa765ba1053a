/*
 * Draws the window's own title bar: menus at the leading side, a stretch that drags the window,
 * and the window buttons. rebuild() makes the menus from the services and lays out the fixed parts
 * on its first run; a change of theme or language queues another run. A menu's place in _menus is
 * also its title's place in _titles and the value of _open. While a menu is open, an
 * application-wide event filter watches for a click outside or Escape; openMenuAt() installs it,
 * and closeMenu() or the release after such a click removes it.
 */
#include "shell/desktop_title_bar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "onboarding/shell_tour_hooks.h"
#include "platform/window_manager.h"
#include "shell/shell_log.h"
#include "shell/title_bar_menu_panel.h"
#include "ui/kv/kv_logo_mark.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/modal_overlay.h"

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

Task<void> toggleMaximized(WindowManager* window) {
  // The window is asked on each call, since it can be maximised by other means than this bar. The
  // coroutine holds only the manager's pointer, so it does not depend on the bar while it waits.
  const bool maximized = co_await window->isMaximized();
  if (maximized) co_await window->unmaximize();
  else co_await window->maximize();
}

}  // namespace

// ---- window buttons

WindowButton::WindowButton(SymbolIcon glyph, QString tooltip, bool isClose, std::function<void()> onClick,
                           QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph), _tooltip(std::move(tooltip)), _isClose(isClose), _onClick(std::move(onClick)) {
  setFixedSize(34, 28);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // The button shows only a glyph, so the tooltip text doubles as its name for screen readers.
  setAccessibleName(_tooltip);
  setProperty(keyboard_focus::kCornerRadiusProperty, 7);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onClick) _onClick();
  });
  setAttribute(Qt::WA_Hover);
  _hover.setDuration(kAnimationMs);
  // The animation's value is how far the button is hovered, from 0 to 1; backgroundColor() and
  // glyphColor() mix their colours by it on each repaint.
  _hover.setStartValue(0.0);
  _hover.setEndValue(1.0);
  connect(&_hover, &QVariantAnimation::valueChanged, this, [this] { update(); });
  _tooltipTimer.setSingleShot(true);
  _tooltipTimer.setInterval(kTooltipDelayMs);
  connect(&_tooltipTimer, &QTimer::timeout, this, [this] {
    if (_hovered) QToolTip::showText(mapToGlobal(QPoint(width() / 2, height() + 4)), _tooltip, this);
  });
}

QColor WindowButton::backgroundColor() const {
  const KvTokens& t = KvTokens::of(this);
  const QColor hovered = _isClose ? QColor::fromRgba(kCloseHover) : t.raisedSurface;
  // The fade starts from the hover colour at zero alpha, not from transparent black, so only the
  // opacity changes: halfway the colour is the same at half strength.
  QColor none = hovered;
  none.setAlpha(0);
  return mix(none, hovered, _hover.currentValue().toDouble());
}

QColor WindowButton::glyphColor() const {
  const KvTokens& t = KvTokens::of(this);
  // Only the close button's glyph changes, towards white, to stand out against its own hover
  // colour.
  if (!_isClose) return t.mutedText;
  return mix(t.mutedText, QColor(Qt::white), _hover.currentValue().toDouble());
}

bool WindowButton::event(QEvent* event) {
  // The tooltip follows its own delay.
  if (event->type() == QEvent::ToolTip) return true;
  return QAbstractButton::event(event);
}

void WindowButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  // A running animation just turns round from where it is, so a pointer that leaves at 0.4 fades
  // back from 0.4. One that has stopped needs start(), which begins at the end that belongs to the
  // direction.
  _hover.setDirection(QAbstractAnimation::Forward);
  if (_hover.state() != QAbstractAnimation::Running) _hover.start();
  _tooltipTimer.start();
}

void WindowButton::leaveEvent(QEvent*) {
  _hovered = false;
  _hover.setDirection(QAbstractAnimation::Backward);
  if (_hover.state() != QAbstractAnimation::Running) _hover.start();
  // Stops a tooltip still waiting for its delay and hides one already shown.
  _tooltipTimer.stop();
  QToolTip::hideText();
}

void WindowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(backgroundColor());
  p.drawRoundedRect(QRectF(rect()), 7, 7);
  // Centres a glyph of 16 in the button: in 34 by 28 it starts at 9, 6.
  const QRectF glyph((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16);
  material_symbols::paint(p, glyph, _glyph, glyphColor(), layoutDirection());
}

// ---- menu titles

// A menu's title is a button: the pointer opens and closes its menu, and so do Space, Return and
// Enter, which also hand the focus to the menu's first entry.
class DesktopTitleBar::MenuTitle : public QAbstractButton {
 public:
  MenuTitle(QString text, qsizetype index, DesktopTitleBar* bar)
      : QAbstractButton(bar), _text(std::move(text)), _index(index), _bar(bar) {
    setObjectName(QStringLiteral("titleBarMenuTitle"));
    setText(_text);
    setFocusPolicy(Qt::TabFocus);
    setProperty(keyboard_focus::kCornerRadiusProperty, 8);
    connect(this, &QAbstractButton::clicked, this, [this] {
      // With TabFocus a mouse click does not give the title the focus, so having it counts as
      // keyboard use. Read before titleClicked(), which can move the focus.
      const bool byKeyboard = hasFocus();
      _bar->titleClicked(_index);
      // A click that closed the menu leaves the focus on the title; only a menu that is now open
      // takes it.
      if (byKeyboard && _bar->openMenu() == _index) _bar->focusMenu();
    });
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const QFontMetrics metrics(titleFont());
    // Ten on either side of the text, measured in the same font that paintEvent() draws with. The
    // width is fixed, so new text needs a new title, which rebuild() makes.
    setFixedSize(metrics.horizontalAdvance(_text) + 20, 28);
  }
  QString text() const { return _text; }

 protected:
  static QFont titleFont() { return TextStyle{.fontSize = 13, .fontWeight = 500}.font(); }
  void enterEvent(QEnterEvent*) override { _bar->titleHovered(_index); }
  void paintEvent(QPaintEvent*) override {
    const KvTokens& t = KvTokens::of(this);
    // The bar alone knows which menu is open, so openMenuAt() and closeMenu() repaint all titles
    // to keep this highlight right.
    const bool open = _bar->openMenu() == _index;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (open) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.raisedSurface);
      p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setFont(titleFont());
    p.setPen(open ? t.text : t.mutedText);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  qsizetype _index;
  DesktopTitleBar* _bar;
};

// ---- the stretch that moves the window

class DesktopTitleBar::DragArea : public QWidget {
 public:
  DragArea(DesktopTitleBar* bar, WindowManager* window) : QWidget(bar), _bar(bar), _window(window) {
    setObjectName(QStringLiteral("titleBarDragArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMouseTracking(true);
  }
  bool movingByHand() const { return _byHand; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    _dragging = false;
    _byHand = false;
    // Both starting points are kept in whole, so each later position is worked out from the press
    // and no error adds up over the drag.
    _pressGlobal = event->globalPosition().toPoint();
    _pressWindow = window()->pos();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Mouse tracking also sends moves with no button down; these are ignored.
    if (!_pressed) return;
    const QPoint delta = event->globalPosition().toPoint() - _pressGlobal;
    // A press has to travel the system's drag distance first, so a click or double click does not
    // move the window. _dragging lets one press ask for a system move only once.
    if (!_dragging && delta.manhattanLength() >= QApplication::startDragDistance()) {
      _dragging = true;
      detach(startMove(QPointer<DragArea>(this), _window), "title bar: move the window");
    }
    // A window pressed at 100, 50 with the pointer now 30 right and 10 up goes to 130, 40.
    if (_byHand) window()->move(_pressWindow + delta);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    _pressed = false;
    _dragging = false;
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) _bar->toggleMaximize();
  }

 private:
  // The window system moves the window where it can; elsewhere (no window manager, offscreen) the
  // pointer's moves move it by hand.
  static Task<void> startMove(QPointer<DragArea> self, WindowManager* window) {
    // Stays false when the request throws, so a failure and a refusal both lead to moving by hand.
    bool bySystem = false;
    try {
      bySystem = co_await window->startDragging();
    } catch (...) {
      qCDebug(lcShell).noquote() << QStringLiteral("System move unavailable: ") +
                                        describeError(std::current_exception());
    }
    // The answer can come after the button was released or the drag area destroyed, hence both
    // checks after the wait.
    if (self && self->_pressed && !bySystem) self->_byHand = true;
  }

  DesktopTitleBar* _bar;
  WindowManager* _window;
  bool _pressed = false;
  bool _dragging = false;
  bool _byHand = false;
  QPoint _pressGlobal;
  QPoint _pressWindow;
};

// ---- the bar

DesktopTitleBar::DesktopTitleBar(std::function<void(const QString&)> navigate, ChromeServices services,
                                 Actions actions, QWidget* parent)
    : QWidget(parent), _navigate(std::move(navigate)), _services(services.resolved()), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("DesktopTitleBar"));
  setFixedHeight(kHeight);
  // Without an overlay from the caller, menus open over the bar's parent, or over the bar itself
  // when it has none.
  if (!_actions.overlay) _actions.overlay = parent ? parent : this;
  const QPointer<DesktopTitleBar> guard(this);
  // After the handler that changed them has returned (a menu entry's click, for one).
  auto later = [guard] {
    QMetaObject::invokeMethod(
        guard.data(),
        [guard] {
          if (guard) guard->rebuild();
        },
        Qt::QueuedConnection);
  };
  // The menu entries carry the theme mode and language that held when they were made, so either
  // change calls for new menus.
  _themeSub = _services.theme->mode().listen([later](const ThemeMode&) { later(); });
  _localeSub = _services.locale->locale().listen([later](const std::optional<QLocale>&) { later(); });
  rebuild();
}

DesktopTitleBar::~DesktopTitleBar() {
  qApp->removeEventFilter(this);
  // The panel is a child of the overlay's host, not of the bar, so it would not go along with the
  // bar by itself.
  delete _panel;
}

void DesktopTitleBar::rebuild() {
  // Comes first, because the open panel and _open refer to the menus and titles that are about to
  // be replaced.
  closeMenu();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  TitleBarActions a;
  a.navigate = _navigate;
  a.quit = _actions.quit;
  a.themeMode = _services.theme->mode().value();
  ThemeModeService* theme = _services.theme;
  // The actions capture the services, not the bar, so they do not depend on its titles or panel,
  // which are gone by the time an entry acts. The services have to outlive the menus.
  a.setThemeMode = [theme](ThemeMode mode) { detach(theme->setThemeMode(mode), "title bar: theme mode"); };
  ShellTourHooks* tour = _services.tour;
  a.startTour = [tour] { tour->startTour(); };
  a.showShortcuts = _actions.showShortcuts;
  a.showAbout = _actions.showAbout;
  a.interfaceLocale = title_bar::interfaceLocale(_services.locale->current(), locale());
  LocaleService* locales = _services.locale;
  a.setLocale = [locales](const QLocale& locale) {
    std::optional<QLocale> chosen = locale;
    detach(locales->setLocale(chosen), "title bar: language");
  };
  _menus = title_bar::menus(l10n, a);

  // Logo, drag area and window buttons are made on the first run and kept; later runs exchange
  // only the titles inside _titleRow.
  if (!layout()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(0);
    row->addWidget(new KvLogoMark({.size = 20}, this));
    row->addSpacing(10);
    _titleRow = new QHBoxLayout();
    _titleRow->setSpacing(2);
    row->addLayout(_titleRow);
    _dragArea = new DragArea(this, _services.window);
    // The one stretching item in the row: it takes all the room between the titles and the
    // buttons, which keeps the buttons at the far edge.
    row->addWidget(_dragArea, 1);
    WindowManager* window = _services.window;
    _minimize = new WindowButton({0xE15B, false}, l10n.shell_windowMinimize(), false,
                                 [window] { detach(window->minimize(), "title bar: minimise"); }, this);
    _minimize->setObjectName(QStringLiteral("minimizeButton"));
    _maximize = new WindowButton({0xE3C6, false}, l10n.shell_windowMaximize(), false, [this] { toggleMaximize(); }, this);
    _maximize->setObjectName(QStringLiteral("maximizeButton"));
    _close = new WindowButton({0xE5CD, false}, l10n.shell_windowClose(), true,
                              [window] { detach(window->close(), "title bar: close"); }, this);
    _close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(_minimize);
    row->addSpacing(2);
    row->addWidget(_maximize);
    row->addSpacing(2);
    row->addWidget(_close);
  }
  // Deleted at once, not later, so rebuild() must not run from inside a title's own click. The
  // theme and language listeners queue it for that reason. A deleted widget leaves its layout by
  // itself.
  for (MenuTitle* title : _titles) delete title;
  _titles.clear();
  for (qsizetype i = 0; i < _menus.size(); ++i) {
    auto* title = new MenuTitle(_menus[i].title, i, this);
    _titles << title;
    _titleRow->addWidget(title);
  }
}

void DesktopTitleBar::titleClicked(qsizetype index) {
  if (_open == index) closeMenu();
  else openMenuAt(index);
}

void DesktopTitleBar::titleHovered(qsizetype index) {
  // Hovering opens nothing by itself; once a menu is open, moving along the titles switches from
  // one to the next.
  if (_open && *_open != index) openMenuAt(index);
}

void DesktopTitleBar::openMenuAt(qsizetype index) {
  if (index < 0 || index >= _menus.size()) return;
  // Before _open is set, as closeMenu() resets it. It also drops the panel of a menu that was open
  // until now.
  closeMenu();
  _open = index;
  const QPointer<DesktopTitleBar> guard(this);
  // A menu opens above the pages and dialogs open under the bar, so it is held by their host.
  QWidget* host = ModalOverlay::hostFor(_actions.overlay);
  // The host found is used only if it is the overlay itself or holds it; otherwise the overlay
  // holds the panel.
  if (host != _actions.overlay && !host->isAncestorOf(_actions.overlay)) host = _actions.overlay;
  _panel = new TitleBarMenuPanel(_menus[index].entries, host, [guard](const TitleBarMenuItem& item) {
    if (guard) guard->choose(item);
  });
  _panel->raise();
  MenuTitle* title = _titles[index];
  // The panel starts 6 below the title. mapTo() requires the host to be an ancestor of the title,
  // so an overlay passed in by the caller has to contain the bar.
  const QPoint topLeft = title->mapTo(host, QPoint(0, title->height() + 6));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // From right to left the menu hangs from the title's right edge: a title at x 200 that is 60
  // wide gives 260.
  _panel->placeAt(rtl ? QPoint(topLeft.x() + title->width(), topLeft.y()) : topLeft);
  // Set on the application because a click outside the menu lands on widgets the bar knows nothing
  // of. Installing the same filter again does not make it run twice.
  qApp->installEventFilter(this);
  for (MenuTitle* t : _titles) t->update();
}

void DesktopTitleBar::closeMenu() {
  // The focus inside the menu goes back to its title.
  if (_panel && _open && _panel->holds(QApplication::focusWidget()))
    if (MenuTitle* title = _titles.value(*_open)) title->setFocus(Qt::OtherFocusReason);
  if (_panel) {
    _panel->closeSubmenu();
    _panel->hide();
    // Deleted later, because the close can come from a click on one of the panel's own entries.
    _panel->deleteLater();
  }
  _panel = nullptr;
  _open.reset();
  // While the release of an outside click is still awaited the filter stays; eventFilter() removes
  // it when that release arrives.
  if (!_swallowRelease) qApp->removeEventFilter(this);
  for (MenuTitle* t : _titles) t->update();
}

void DesktopTitleBar::choose(const TitleBarMenuItem& item) {
  // The whole menu closes first (a submenu with it), then the entry acts.
  const std::function<void()> action = item.action;
  // The action was copied out above because the item may not survive the closing, and the action
  // itself may change the menus.
  closeMenu();
  if (action) action();
}

QWidget* DesktopTitleBar::menuTitle(qsizetype index) const { return _titles.value(index); }

void DesktopTitleBar::focusMenu() {
  if (_panel) _panel->focusFirstRow();
}

bool DesktopTitleBar::isMovingByHand() const { return static_cast<DragArea*>(_dragArea)->movingByHand(); }

void DesktopTitleBar::toggleMaximize() { detach(toggleMaximized(_services.window), "title bar: maximise"); }

bool DesktopTitleBar::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // The application filter sees events of all objects; those of non-widgets and of other windows
  // pass untouched.
  if (!widget || widget->window() != window()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
      if (_swallowRelease) {
        _swallowRelease = false;
        // Takes over the removal that closeMenu() put off, unless a menu has been opened again and
        // still needs the filter.
        if (!_open) qApp->removeEventFilter(this);
        return true;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (!_open) return false;
      if (_panel && _panel->holds(widget)) return false;
      // A press on a title passes through, as the title's click does the toggling. Closing here
      // first would make that click open the same menu again.
      for (MenuTitle* title : _titles)
        if (widget == title) return false;
      // A click outside the panels closes the menu and reaches nothing below.
      _swallowRelease = true;
      // _swallowRelease is set before this call so that closeMenu() keeps the filter, and the
      // release does not reach the widget below without its press.
      closeMenu();
      return true;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (_open && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape arrives twice: accepting the override keeps it from setting off a shortcut and
        // makes it come again as a key press, which closes the menu. Both are held back from the
        // widget with the focus.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        else closeMenu();
        return true;
      }
      return false;
    default:
      return false;
  }
}

void DesktopTitleBar::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.fillRect(rect(), t.surface);
  p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}
