/*
 * Arranges the content below the title bar and swaps its navigation to suit the window's width.
 * setProps() and a resize that crosses a width class both lead to apply(), which brings the
 * children in line with _props: it creates, updates or deletes the sidebar, top bar and pill,
 * shows the current page, then calls orderChildren() and layoutChildren(). Other resizes go
 * straight to layoutChildren(). openDrawer() and closeDrawer() make and drop the scrim and the
 * drawer as a pair, and apply() fills an open drawer. _appliedClass remembers the class last
 * applied, so that resizeEvent() can tell the two cases apart.
 */
#include "shell/desktop_shell_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "ui/kv/kv_logo_mark.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/focus_order.h"

namespace {

// The top bar's outlined menu button: Tab reaches it, the pointer, Space, Return and Enter press it.
class MenuButton : public QAbstractButton {
 public:
  MenuButton(std::function<void()> onClick, QWidget* parent) : QAbstractButton(parent), _onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("topbarMenu"));
    setFixedSize(38, 38);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty(keyboard_focus::kCornerRadiusProperty, 11);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onClick) _onClick();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const KvTokens& t = KvTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.line, 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so the half-pixel inset puts the stroke wholly on the
    // outermost pixels instead of half outside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    material_symbols::paint(p, QRectF(9, 9, 20, 20), QStringLiteral("menu"), t.text);
  }

 private:
  std::function<void()> _onClick;
};

// The dimmed backdrop behind the open drawer; a click on it closes the drawer.
class Scrim : public QWidget {
 public:
  Scrim(std::function<void()> onClick, QWidget* parent) : QWidget(parent), _onClick(std::move(onClick)) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 82)); }
  void mouseReleaseEvent(QMouseEvent*) override {
    // closeDrawer() only hides this scrim and deletes it on a later turn, so the function running
    // here outlives its own call.
    if (_onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
};

}  // namespace

DesktopTopbar::DesktopTopbar(std::function<void()> openDrawer, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopTopbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  _menu = new MenuButton(std::move(openDrawer), this);
  row->addWidget(_menu);
  row->addWidget(new KvLogoMark({.size = 26}, this));
  row->addStretch(1);
}

void DesktopTopbar::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.fillRect(rect(), t.surface);
  p.setPen(t.line);
  p.drawLine(0, height() - 1, width(), height() - 1);
}

DesktopShellFrame::DesktopShellFrame(Props props, QWidget* parent, RecorderPill::Services pillServices)
    : QWidget(parent), _props(std::move(props)), _pillServices(std::move(pillServices)) {
  setObjectName(QStringLiteral("DesktopShellFrame"));
  // This first pass works on whatever width the widget has before it is laid out; resizeEvent()
  // applies again if the real width falls into another class.
  apply();
}

void DesktopShellFrame::setProps(Props props) {
  _props = std::move(props);
  apply();
}

DesktopSidebar::Props DesktopShellFrame::sidebarProps(SidebarMode mode) const {
  DesktopSidebar::Props p;
  p.mode = mode;
  p.items = _props.items;
  p.bottomItems = _props.bottomItems;
  p.anchorKeys = _props.anchorKeys;
  p.selectedId = _props.selectedId;
  p.onSelect = _props.onSelect;
  p.recording = _props.recording;
  p.userLabel = _props.userLabel;
  p.userEmail = _props.userEmail;
  p.collapseLabel = _props.collapseLabel;
  // Without the callback the sidebar builds no collapse button, so leaving it empty is how the
  // frame withholds the button. onClose is not set here; apply() adds it for the drawer.
  if (mode != SidebarMode::overlay && shell_frame::offersCollapse(widthClass())) p.onCollapseToggle = _props.onCollapseToggle;
  return p;
}

void DesktopShellFrame::apply() {
  const ShellWidthClass wc = widthClass();
  // No mode means that the width has no room for a sidebar. After the branches below exactly one
  // of _sidebar and _topbar exists.
  const std::optional<SidebarMode> mode = shell_frame::sidebarModeFor(wc, _props.collapsed);
  if (mode) {
    if (!_sidebar) {
      _sidebar = new DesktopSidebar(sidebarProps(*mode), this);
      _sidebar->installEventFilter(this);  // follows its width animation
      _sidebar->show();
    } else {
      _sidebar->setProps(sidebarProps(*mode));
    }
    delete _topbar;
    _topbar = nullptr;
    // The drawer belongs to the top bar's layout, so it goes when a sidebar takes over.
    closeDrawer();
  } else {
    delete _sidebar;
    _sidebar = nullptr;
    if (!_topbar) {
      _topbar = new DesktopTopbar([this] { openDrawer(); }, this);
      _topbar->show();
    }
    // An open drawer follows new properties like the sidebar does, but its onSelect is wrapped so
    // that choosing an entry also closes it.
    if (_drawer) {
      DesktopSidebar::Props p = sidebarProps(SidebarMode::overlay);
      p.onSelect = [this, onSelect = _props.onSelect](const QString& id) {
        // Closed first: the selection sets the frame's properties anew, and this handler is the
        // drawer's, so nothing of it is used after the call.
        const std::function<void(const QString&)> select = onSelect;
        const QString tab = id;
        closeDrawer();
        if (select) select(tab);
      };
      p.onClose = [this] { closeDrawer(); };
      _drawer->setProps(p);
    }
  }
  _appliedClass = wc;

  for (qsizetype i = 0; i < _props.pages.size(); ++i) {
    QWidget* page = _props.pages[i];
    // setParent() hides a widget, so it comes before setVisible(). An index outside the list
    // leaves all pages hidden.
    if (page->parentWidget() != this) page->setParent(this);
    page->setVisible(i == _props.index);
  }

  const bool showPill = shell_frame::showsPill(_props.recording, _props.onHome);
  if (showPill && !_pill) {
    _pill = new RecorderPill(_props.pill, this, _pillServices);
    _pill->installEventFilter(this);
    _pill->show();
  } else if (!showPill && _pill) {
    // No more events of the pill while it is taken down: the filter would look at a half-destroyed pill.
    _pill->removeEventFilter(this);
    // The QPointer turns null by itself here, whereas the plain pointers to the bar and the
    // sidebar are reset by hand.
    delete _pill.data();
  }
  orderChildren();
  layoutChildren();
}

void DesktopShellFrame::orderChildren() {
  // Stacked in reading order, which is the order Tab takes among them: the bar or the sidebar, the
  // page, then what floats over it.
  for (QWidget* w : {static_cast<QWidget*>(_topbar), static_cast<QWidget*>(_sidebar)})
    if (w) w->raise();
  // raise() puts a child on top of its siblings, so the widget raised last ends uppermost: pages
  // over the bar, the pill over the pages, the drawer over its scrim.
  for (QWidget* p : _props.pages) p->raise();
  for (QWidget* w : {static_cast<QWidget*>(_pill.data()), static_cast<QWidget*>(_scrim), static_cast<QWidget*>(_drawer)})
    if (w) w->raise();
}

void DesktopShellFrame::openDrawer() {
  // Does nothing when the drawer is already open or the window is not narrow, since apply() would
  // close it again in a wider one.
  if (_drawer || widthClass() != ShellWidthClass::narrow) return;
  // Opened with the keyboard, the drawer's first entry takes the focus.
  const bool byKeyboard = _topbar && _topbar->isAncestorOf(QApplication::focusWidget());
  _scrim = new Scrim([this] { closeDrawer(); }, this);
  _scrim->show();
  // Starts with empty properties; _drawer has to be set before apply(), which fills only a drawer
  // that exists.
  _drawer = new DesktopSidebar({}, this);
  apply();  // fills the drawer's properties
  _drawer->show();
  layoutChildren();
  if (byKeyboard)
    if (QWidget* first = focus_order::nextInside(_drawer, nullptr, true)) first->setFocus(Qt::TabFocusReason);
}

bool DesktopShellFrame::focusNextPrevChild(bool next) {
  // The open drawer keeps Tab and Shift+Tab among its entries.
  if (!_drawer) return QWidget::focusNextPrevChild(next);
  focus_order::moveInside(_drawer, next);
  // Tells Qt that the focus change is dealt with, so the focus does not move on to the page behind
  // the scrim.
  return true;
}

void DesktopShellFrame::keyPressEvent(QKeyEvent* event) {
  if (_drawer && event->key() == Qt::Key_Escape) {
    event->accept();
    // Asked before closeDrawer(), which clears _drawer and hides the widget that may hold the
    // focus. Focus returns to the menu button only if it was in the drawer.
    const bool focusInside = _drawer->isAncestorOf(QApplication::focusWidget());
    closeDrawer();
    if (QWidget* menu = focusInside && _topbar ? focus_order::nextInside(_topbar, nullptr, true) : nullptr)
      menu->setFocus(Qt::OtherFocusReason);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool DesktopShellFrame::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && _drawer && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();  // comes as a key press to the focus, and from it up to keyPressEvent
    return true;
  }
  return QWidget::event(event);
}

void DesktopShellFrame::closeDrawer() {
  // Gone from sight at once, deleted later: the drawer may be closing from inside one of its own
  // clicks.
  QWidget* gone[] = {_drawer, _scrim};
  // Cleared before the widgets are hidden, so anything that runs because of the hiding already
  // finds the drawer closed. With nothing open the loop below skips both entries, so a repeated
  // call has no effect.
  _drawer = nullptr;
  _scrim = nullptr;
  for (QWidget* w : gone) {
    if (!w) continue;
    w->hide();
    w->deleteLater();
  }
}

void DesktopShellFrame::resizeEvent(QResizeEvent*) {
  // apply() ends with layoutChildren(), so both branches place the children.
  if (_appliedClass != widthClass()) apply();
  else layoutChildren();
}

bool DesktopShellFrame::eventFilter(QObject* watched, QEvent* event) {
  // The sidebar resizes on each step of its width animation and the pill when its content changes;
  // the page and the pill are placed anew each time. The event itself is passed on.
  if ((watched == _pill || watched == _sidebar) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    layoutChildren();
  }
  return QWidget::eventFilter(watched, event);
}

void DesktopShellFrame::layoutChildren() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QRect content = rect();
  if (_sidebar) {
    // The present width, not the target, so the page moves along with the sidebar's animation. In
    // a frame 1400 wide with the sidebar at 200, the content spans x 200 to 1399, or 0 to 1199
    // from right to left.
    const int w = _sidebar->width();
    _sidebar->setGeometry(rtl ? width() - w : 0, 0, w, height());
    content = rtl ? content.adjusted(0, 0, -w, 0) : content.adjusted(w, 0, 0, 0);
  }
  if (_topbar) {
    const int h = _topbar->sizeHint().height();
    _topbar->setGeometry(0, 0, width(), h);
    // setTop() keeps the lower edge, so the content loses height: 800 high with a bar of 60 leaves
    // 740.
    content.setTop(h);
  }
  _contentArea = content;
  const QRect page = shell_frame::pageRect(content);
  // Hidden pages get the geometry too, so a page already has its size when it becomes the current
  // one.
  for (QWidget* p : _props.pages) p->setGeometry(page);
  if (_pill) {
    const QSize hint = _pill->sizeHint();
    if (hint.isEmpty()) {
      _pill->setGeometry(QRect(content.center(), QSize(0, 0)));
    } else {
      const QMargins m = RecorderPill::shadowMargins();
      // The pill's size includes room for its shadow, but the visible shape is what gets placed.
      // With margins of 10 a hint of 220 by 64 is placed as 200 by 44, then grown back to 220 by
      // 64.
      const QRect placed = shell_frame::pillShapeRect(content, hint.shrunkBy(m));
      if (_pill->geometry() != placed.marginsAdded(m)) _pill->setGeometry(placed.marginsAdded(m));
    }
    _pill->raise();
  }
  if (_scrim) {
    // Covers the whole frame, top bar included. Pill, scrim and drawer are raised in this order,
    // so the drawer ends on top.
    _scrim->setGeometry(rect());
    _scrim->raise();
  }
  if (_drawer) {
    _drawer->setGeometry(rtl ? width() - shell_frame::kDrawerWidth : 0, 0, shell_frame::kDrawerWidth, height());
    _drawer->raise();
  }
}
