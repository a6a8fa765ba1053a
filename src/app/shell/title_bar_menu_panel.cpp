/*
 * Shows a title-bar menu as a panel of rows inside a host widget, with at most one submenu open
 * beside it. Rows report hover and clicks to their panel by index; the panel then opens or closes
 * the submenu, or passes the chosen entry to the callback. A submenu is another panel with the
 * same host and callback, so a choice made in it takes the same path. The panel must be positioned
 * with placeAt(), which also shows it. Positions are in host coordinates, and layout and painting
 * are mirrored for right-to-left languages.
 */
#include "shell/title_bar_menu_panel.h"

#include <QEnterEvent>
#include <algorithm>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/focus_order.h"

namespace {

constexpr int kRowHeight = 34;
constexpr int kRowPadding = 12;
constexpr int kGlyph = 17;
constexpr int kTick = 16;
constexpr int kGap = 10;
constexpr char32_t kTickGlyph = 0xE668;
constexpr char32_t kSubmenuGlyph = 0xE5CC;  // points to the trailing side

// Used for both measuring and painting, so that sizeHint() and the drawn text agree.
QFont labelFont() { return TextStyle{.fontSize = 13, .fontWeight = 500}.font(); }
QFont shortcutFont() { return KVText::mono(11).font(); }

// A divider: a 1 px line in the line colour, 8 px in from the sides and 5 px above and below.
class MenuDivider : public QWidget {
 public:
  // 5 px above, the 1 px line and 5 px below make 11.
  explicit MenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(11); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(8, 5, width() - 16, 1), KvTokens::of(this).line);
  }
};

}  // namespace

TitleBarMenuPanel::TitleBarMenuPanel(QList<TitleBarMenuEntry> entries, QWidget* host,
                                     std::function<void(const TitleBarMenuItem&)> onChoose)
    : QWidget(host), _entries(std::move(entries)), _host(host), _onChoose(std::move(onChoose)) {
  setObjectName(QStringLiteral("titleBarMenuPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 6, 4, 6);
  column->setSpacing(0);
  for (qsizetype i = 0; i < _entries.size(); ++i) {
    if (_entries[i]) {
      auto* row = new TitleBarMenuRow(*_entries[i], i, this);
      _rows << row;
      column->addWidget(row);
    } else {
      // A divider gets a null row, so that an index means the same place in _rows and _entries.
      // Code that walks _rows must expect nulls.
      _rows << nullptr;
      column->addWidget(new MenuDivider(this));
    }
  }
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor::fromRgba(kShadow));
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  setGraphicsEffect(shadow);
  resize(sizeHint());
}

// The submenu is a child of the host and not of this panel, so Qt would not delete it along with
// the panel.
TitleBarMenuPanel::~TitleBarMenuPanel() { closeSubmenu(); }

// Asks the submenu separately, because it is a sibling under the host and isAncestorOf() does not
// find it.
bool TitleBarMenuPanel::holds(const QWidget* widget) const {
  if (!widget) return false;
  if (widget == this || isAncestorOf(widget)) return true;
  return _submenu && _submenu->holds(widget);
}

void TitleBarMenuPanel::placeAt(QPoint anchor) {
  // The 8 is the layout's left and right margin of 4 each, so a row gets at least kRowMinWidth.
  const QSize size = sizeHint().expandedTo(QSize(kRowMinWidth + 8, 0));
  resize(size);
  // The rows have their places before anyone looks for them.
  layout()->activate();
  // From right to left the panel hangs leftwards from its anchor.
  int x = layoutDirection() == Qt::RightToLeft ? anchor.x() - size.width() : anchor.x();
  // Keeps the panel inside the host: in a host 800 wide, a panel 240 wide asked for at 700 moves
  // to 560. The inner max keeps the upper bound from falling below 0 when the host is smaller than
  // the panel, which std::clamp does not allow; the panel then starts at 0.
  x = std::clamp(x, 0, std::max(0, _host->width() - size.width()));
  const int y = std::clamp(anchor.y(), 0, std::max(0, _host->height() - size.height()));
  move(x, y);
  show();
  raise();
}

void TitleBarMenuPanel::openSubmenu(qsizetype index) {
  // Hovering and then clicking the same row keeps the submenu that is open instead of building it
  // again.
  if (_submenu && _submenuIndex == index) return;
  closeSubmenu();
  TitleBarMenuRow* anchorRow = row(index);
  if (!anchorRow || !anchorRow->item().opensSubmenu()) return;
  QList<TitleBarMenuEntry> entries;
  for (const TitleBarMenuItem& item : anchorRow->item().submenu) entries << item;
  // Parented to the host, so that it is not clipped to this panel and placeAt() can use the same
  // coordinates.
  _submenu = new TitleBarMenuPanel(entries, _host, _onChoose);
  _submenu->setObjectName(QStringLiteral("titleBarSubmenuPanel"));
  _submenuIndex = index;
  // Beside the row, on its trailing side, with the first row level with it.
  const QRect r(anchorRow->mapTo(_host, QPoint(0, 0)), anchorRow->size());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The 6 is the panel's top margin: for a row at 140 the submenu starts at 134 and its first row
  // is at 140 again, unless placeAt() has to shift it.
  const QPoint anchor(rtl ? r.left() - 2 : r.right() + 2, r.top() - 6);
  _submenu->placeAt(anchor);
  anchorRow->update();
}

void TitleBarMenuPanel::closeSubmenu() {
  // Later: the submenu may be where the click that closes it came from.
  if (_submenu) {
    _submenu->hide();
    _submenu->deleteLater();
  }
  _submenu = nullptr;
  // Looks the row up before the index is reset, so that it is repainted without its open
  // highlight.
  if (TitleBarMenuRow* r = row(_submenuIndex)) r->update();
  _submenuIndex = -1;
}

// Moving onto a plain row closes the submenu of a neighbouring one, so the open submenu follows
// the pointer.
void TitleBarMenuPanel::rowEntered(qsizetype index) {
  if (row(index)->item().opensSubmenu()) openSubmenu(index);
  else closeSubmenu();
}

void TitleBarMenuPanel::rowClicked(qsizetype index) {
  const TitleBarMenuItem& item = row(index)->item();
  if (item.opensSubmenu()) {
    openSubmenu(index);
    return;
  }
  // The owner closes the whole menu (this panel with it) before the entry acts: hand it a copy.
  const TitleBarMenuItem chosen = item;
  // The callback is copied as well, since the member is destroyed with the panel if the call
  // deletes it.
  const auto onChoose = _onChoose;
  if (onChoose) onChoose(chosen);
}

// Accepting the press keeps one on the padding or a divider from travelling on to the host.
void TitleBarMenuPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TitleBarMenuPanel::focusFirstRow() {
  if (QWidget* first = focus_order::nextInside(this, nullptr, true)) first->setFocus(Qt::TabFocusReason);
}

// Returning true tells Qt that the focus move is dealt with, so Tab does not go on to widgets
// outside the panel.
bool TitleBarMenuPanel::focusNextPrevChild(bool next) {
  focus_order::moveInside(this, next);
  return true;
}

// Down and Up step through the rows in the same way as Tab and Shift+Tab; other keys get the
// default handling.
void TitleBarMenuPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
    focus_order::moveInside(this, event->key() == Qt::Key_Down);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TitleBarMenuPanel::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.line, 1));
  p.setBrush(t.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

TitleBarMenuRow::TitleBarMenuRow(const TitleBarMenuItem& item, qsizetype index, TitleBarMenuPanel* panel)
    : QAbstractButton(panel), _item(item), _index(index), _panel(panel) {
  setObjectName(QStringLiteral("titleBarMenuRow"));
  setText(_item.label);
  // Tab focus only: a mouse click does not give the row focus, which is what the click handler
  // relies on to recognise keyboard use.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setProperty(keyboard_focus::kCornerRadiusProperty, 8);
  connect(this, &QAbstractButton::clicked, this, [this] {
    const bool byKeyboard = hasFocus();
    // Choosing an entry may destroy the panel and this row with it. The guard is therefore tested
    // before _index or any other member is read again.
    const QPointer<TitleBarMenuPanel> panel(_panel);
    panel->rowClicked(_index);
    // A submenu opened with the keyboard takes the focus.
    if (byKeyboard && panel && panel->submenu() && panel->submenuIndex() == _index) panel->submenu()->focusFirstRow();
  });
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// Adds up the same pieces paintEvent() lays out; a change to one needs the other. With a tick and
// a shortcut 50 wide, the row asks for the label's width plus 51 + 74 + 26 = 151.
QSize TitleBarMenuRow::sizeHint() const {
  int w = kRowPadding + kGlyph + kGap + QFontMetrics(labelFont()).horizontalAdvance(_item.label) + kRowPadding;
  if (!_item.shortcutText.isEmpty()) w += 24 + QFontMetrics(shortcutFont()).horizontalAdvance(_item.shortcutText);
  if (_item.ticked || _item.opensSubmenu()) w += kGap + kTick;
  return {std::max(w, TitleBarMenuPanel::kRowMinWidth), kRowHeight};
}

void TitleBarMenuRow::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
  _panel->rowEntered(_index);
}

// Leaves the submenu open, so that the pointer can cross from the row into it.
void TitleBarMenuRow::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void TitleBarMenuRow::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Keeps the row highlighted while its submenu is open, even with the pointer inside the submenu.
  const bool open = _panel->submenu() && _panel->submenuIndex() == _index;
  if (_hovered || open) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.raisedSurface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
  }
  // Lays out from the leading edge: a rect `x` from it and `w` wide, mirrored from right to left.
  auto lead = [&](int x, int w, int h) {
    // In a row 300 wide, the icon at 12 with width 17 is drawn at 12 from left to right and at 271
    // from right to left.
    const int y = (height() - h) / 2;
    return rtl ? QRect(width() - x - w, y, w, h) : QRect(x, y, w, h);
  };
  int x = kRowPadding;
  material_symbols::paint(p, QRectF(lead(x, kGlyph, kGlyph)), _item.icon, t.mutedText, layoutDirection());
  x += kGlyph + kGap;

  // Space already used at the trailing edge. It grows as the tick or arrow and then the shortcut
  // are placed, and what remains goes to the label.
  int trailing = kRowPadding;
  if (_item.ticked || _item.opensSubmenu()) {
    // Tick and arrow share one slot, and the tick wins if an entry has both. The second value
    // differs because the arrow has a direction and the tick has none.
    const SymbolIcon glyph = _item.ticked ? SymbolIcon{kTickGlyph, false} : SymbolIcon{kSubmenuGlyph, true};
    const QColor color = _item.ticked ? t.text : t.mutedText;
    material_symbols::paint(p, QRectF(lead(width() - trailing - kTick, kTick, kTick)), glyph, color,
                            layoutDirection());
    trailing += kTick + kGap;
  }
  if (!_item.shortcutText.isEmpty()) {
    p.setFont(shortcutFont());
    p.setPen(t.mutedText);
    const int w = p.fontMetrics().horizontalAdvance(_item.shortcutText);
    // The rectangle is exactly as wide as the text and already mirrored. AlignAbsolute stops Qt
    // from swapping left and right a second time.
    p.drawText(lead(width() - trailing - w, w, height()), Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft,
               _item.shortcutText);
    trailing += w + 24;
  }
  p.setFont(labelFont());
  p.setPen(t.text);
  // With a tick and a shortcut 50 wide, a row of 300 leaves 300 - 39 - 112 = 149; a longer label
  // is elided. The max keeps a very narrow row from giving a negative width.
  const int labelWidth = std::max(0, width() - x - trailing);
  const QString label = p.fontMetrics().elidedText(_item.label, Qt::ElideRight, labelWidth);
  p.drawText(lead(x, labelWidth, height()),
             Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), label);
}
