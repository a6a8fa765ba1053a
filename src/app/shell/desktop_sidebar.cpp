/*
 * Builds the navigation column as a tree of widgets that is thrown away and made anew on each
 * change. The constructor, setProps() and a resize that crosses the short-window limit all call
 * rebuild(), which replaces _content and reads everything it shows from _props and _short. The
 * helpers in the unnamed namespace are its parts: HoverBox is the clickable row, and the glyphs
 * and labels inside it let the mouse through to it. The width runs separately: setProps() starts
 * an animation towards targetWidth(), while the new content is already in place.
 */
#include "shell/desktop_sidebar.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/kv_live_wave.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_logo_mark.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/text_style.h"
#include "ui/widgets/dot_view.h"

namespace {

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

// A row with a hover fill that is a button (the pointer, Space, Return and Enter press it, Tab
// reaches it); what it shows is up to its owner, what it is called is its accessible name.
class HoverBox : public QAbstractButton {
 public:
  HoverBox(std::function<void()> onClick, const QString& name, QWidget* parent = nullptr)
      : QAbstractButton(parent), _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(name);
    setProperty(keyboard_focus::kCornerRadiusProperty, 12);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onClick) _onClick();
    });
  }
  bool hovered = false;
  QColor fill;  // the resting fill; transparent when none

 protected:
  void enterEvent(QEnterEvent*) override {
    hovered = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered = false;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    const KvTokens& t = KvTokens::of(this);
    // A set fill wins over the hover colour, so a selected row looks the same under the pointer.
    // isValid() is asked as well because an unset QColor reports full alpha.
    QColor c = fill.isValid() && fill.alpha() > 0 ? fill : (hovered ? t.raisedSurface : QColor(Qt::transparent));
    if (c.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }

 private:
  std::function<void()> _onClick;
};

// A glyph of the icon font at a fixed size.
class Glyph : public QWidget {
 public:
  Glyph(SymbolIcon icon, int size, QColor color, bool filled, QWidget* parent = nullptr)
      : QWidget(parent), _icon(icon), _color(std::move(color)), _filled(filled) {
    setFixedSize(size, size);
    // Clicks and hover go to the HoverBox underneath, which would otherwise miss them wherever its
    // glyph lies.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    material_symbols::paint(p, QRectF(rect()), _icon, _color, layoutDirection(), _filled);
  }

 private:
  SymbolIcon _icon;
  QColor _color;
  bool _filled;
};

// A glyph by its ligature name.
class NamedGlyph : public QWidget {
 public:
  NamedGlyph(QString name, int size, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), _name(std::move(name)), _color(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    material_symbols::paint(p, QRectF(rect()), _name, _color);
  }

 private:
  QString _name;
  QColor _color;
};

// A label of one line that ends with an ellipsis where its text runs past its width (the label's
// text stays whole: screen readers and the window read it).
class OneLineLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect box = contentsRect();
    // Cut anew on each paint, so the text follows the width while the sidebar animates; text()
    // keeps the whole string.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    p.setPen(palette().color(QPalette::WindowText));
    // Turns the label's alignment into a plain left or right for the layout direction, as
    // drawText() is given the final side. An alignment marked absolute stays as it is.
    p.drawText(box, int(QStyle::visualAlignment(layoutDirection(), alignment())), shown);
  }
};

QLabel* textLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* l = new OneLineLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  // The text's own width is ignored, so a long label takes the room its row has left and is elided
  // instead of pushing the column wider.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Lines of another script (an e-mail address in Arabic) still start at the leading edge.
  if (parent && parent->layoutDirection() == Qt::RightToLeft)
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
  style.applyTo(l);
  return l;
}

QWidget* divider(const KvTokens& t, int inset, int above, int below, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  // The box is as high as both gaps plus the line: 12 + 1 + 12 = 25 under the brand row, or 6 + 1
  // + 6 = 13 in a short window.
  l->setContentsMargins(inset, above, inset, below);
  auto* line = new QWidget(box);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, t.line);
  line->setPalette(pal);
  l->addWidget(line);
  return box;
}

}  // namespace

DesktopSidebar::DesktopSidebar(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("DesktopSidebar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  _width.setDuration(shell_frame::kCollapseMs);
  _width.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_width, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
  // The first width is set at once, without animation; only a later change of mode animates.
  // _short is still false at this point, and the first resizeEvent() corrects it where needed.
  setFixedWidth(targetWidth());
  rebuild();
}

void DesktopSidebar::setProps(Props props) {
  // targetWidth() depends on _props.mode, so the old value is read before the properties are
  // replaced.
  const int oldWidth = targetWidth();
  _props = std::move(props);
  // Compares the targets, not the present width: new properties of the same mode that arrive
  // during an animation leave it running to its end.
  if (targetWidth() != oldWidth) {
    _width.stop();
    // Starts from the width the sidebar has now, so a mode change in mid-animation turns round
    // from there without a jump.
    _width.setStartValue(width());
    _width.setEndValue(targetWidth());
    _width.start();
  }
  rebuild();
}

void DesktopSidebar::rebuild() {
  // The old entries go on a later turn: the rebuild may come from inside one of their own clicks
  // (an entry that selects its tab makes the shell set new properties), whose handler still runs.
  if (_content) {
    layout()->removeWidget(_content);
    _content->hide();
    _content->setParent(nullptr);  // out of the sidebar at once: what it holds is no longer found in it
    _content->deleteLater();
    _content = nullptr;
  }
  // These point into the content just dropped, so they are emptied before anything can ask for an
  // entry or a button again.
  _entries.clear();
  _collapse = nullptr;
  _close = nullptr;
  // The outer layout is made once and kept; only _content inside it is exchanged.
  if (!layout()) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
  }
  const KvTokens& t = KvTokens::of(this);
  const bool rail = _props.mode == SidebarMode::rail;
  const bool overlay = _props.mode == SidebarMode::overlay;
  // Dark or light is judged by the page background's lightness; it picks the brand colour and how
  // strongly the selected entry is tinted.
  const bool dark = t.pageBackground.lightnessF() < 0.5;

  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  const int side = rail ? 12 : 16;
  // In a short window everything stands closer.
  const int tight = _short ? 3 : 0;
  // Two steps of tightening at each end: the top margin goes from 20 to 14 and the bottom one from
  // 16 to 10 in a short window.
  column->setContentsMargins(side, 20 - 2 * tight, side, 16 - 2 * tight);
  column->setSpacing(0);

  // Brand row.
  auto* brand = new QWidget(_content);
  brand->setFixedHeight(32);
  auto* brandRow = new QHBoxLayout(brand);
  if (rail) {
    brandRow->setContentsMargins(0, 0, 0, 4);
    brandRow->addStretch(1);
    brandRow->addWidget(new KvLogoMark({.size = 32}, brand));
    brandRow->addStretch(1);
  } else {
    brandRow->setContentsMargins(6, 2, 6, 6);
    brandRow->addWidget(textLabel(QStringLiteral("DIZODURORARI"),
                                  TextStyle{.fontSize = 13.5, .fontWeight = 600, .letterSpacing = 1.5,
                                            .color = QColor::fromRgba(dark ? kBrandDark : kBrandLight)},
                                  brand),
                        1);
    if (overlay) {
      auto* close = new HoverBox(_props.onClose, QString(), brand);
      close->setObjectName(QStringLiteral("sidebarClose"));
      close->setFixedSize(28, 28);
      auto* cl = new QHBoxLayout(close);
      cl->setContentsMargins(4, 4, 4, 4);
      cl->addWidget(new NamedGlyph(QStringLiteral("close"), 20, t.mutedText, close));
      brandRow->addWidget(close);
      _close = close;
    }
  }
  column->addWidget(brand);
  column->addWidget(divider(t, rail ? 4 : 6, 12 - 2 * tight, 12 - 2 * tight, _content));

  auto makeEntry = [&](const shell_tabs::SidebarItem& item, bool live) {
    const bool selected = item.id == _props.selectedId;
    // The handler holds its own copies of the callback and the id, because the click can lead to
    // setProps(), which replaces _props while the handler is still running.
    auto* box = new HoverBox([onSelect = _props.onSelect, id = item.id] { if (onSelect) onSelect(id); }, item.label,
                             _content);
    box->setObjectName(shell_tabs::anchorIdFor(item.id));  // the tour's anchor
    box->fill = selected ? withAlpha(t.accent, dark ? 0.18 : 0.12) : QColor();
    const QColor glyphColor = selected ? t.accent : t.mutedText;
    // The selected entry shows the main glyph, filled. The others show their unselected glyph, or
    // the main one unfilled where the item has none.
    const char32_t glyph = selected || !item.unselectedGlyph ? item.glyph : *item.unselectedGlyph;
    auto* row = new QHBoxLayout(box);
    if (rail) {
      row->setContentsMargins(0, 11 - tight, 0, 11 - tight);
      row->addStretch(1);
      row->addWidget(new Glyph(SymbolIcon{glyph, false}, 21, glyphColor, selected, box));
      row->addStretch(1);
      // The rail shows no text, so the label is offered as a tooltip.
      box->setToolTip(item.label);
      if (live) {
        auto* dot = new DotView(t.accent, 7, box);
        // Placed by hand, outside the row's layout, near the upper right corner. The entry is as
        // wide as the rail less 12 on both sides; taking off 9 for the gap and 7 for the dot gives
        // x. In a rail of 80 the entry would be 56 wide and the dot would stand at 40, ending 9
        // before the edge.
        dot->move(shell_frame::kRailWidth - 2 * 12 - 9 - 7, 7);
      }
    } else {
      row->setContentsMargins(14, 10 - tight, 14, 10 - tight);
      row->setSpacing(12);
      row->addWidget(new Glyph(SymbolIcon{glyph, false}, 21, glyphColor, selected, box));
      row->addWidget(textLabel(item.label,
                               TextStyle{.fontSize = 14, .fontWeight = 600, .letterSpacing = -0.1,
                                         .color = selected ? t.accent : t.text},
                               box),
                     1);
      if (live) row->addWidget(new KvLiveWave({.color = t.accent, .bars = 4, .height = 12, .paused = false}, box));
    }
    _entries.insert(item.id, box);
    // Attached on each rebuild, because the box that the key was attached to before is on its way
    // out. An id without a key yields an empty reference and is skipped.
    if (const TourAnchorKeyRef key = _props.anchorKeys.value(item.id)) key->attach(box);
    return box;
  };

  for (qsizetype i = 0; i < _props.items.size(); ++i) {
    if (i > 0) column->addSpacing(3);
    // The live indicator goes by position: the first entry of the upper list carries it, whatever
    // its id.
    column->addWidget(makeEntry(_props.items[i], i == 0 && _props.recording));
  }
  // Takes up the spare height, which holds the bottom block against the lower edge.
  column->addStretch(1);

  // Bottom block.
  for (qsizetype i = 0; i < _props.bottomItems.size(); ++i) {
    if (i > 0) column->addSpacing(3);
    column->addWidget(makeEntry(_props.bottomItems[i], false));
  }
  column->addSpacing(3);
  column->addWidget(divider(t, rail ? 4 : 6, 10 - 2 * tight, 10 - 2 * tight, _content));
  column->addSpacing(3);

  auto* user = new QWidget(_content);
  user->setObjectName(QStringLiteral("sidebarUser"));
  auto* userRow = new QHBoxLayout(user);
  // Integer division: a tight value of 3 takes off 1, so the margin goes from 6 to 5.
  userRow->setContentsMargins(rail ? 0 : 8, 6 - tight / 2, rail ? 0 : 8, 6 - tight / 2);
  userRow->setSpacing(10);
  if (rail) userRow->addStretch(1);
  // The avatar is there even without a user label; it then gets an empty name.
  userRow->addWidget(new KvAvatar({.name = _props.userLabel.value_or(QString()), .size = 32}, user));
  if (rail) {
    userRow->addStretch(1);
  } else {
    auto* lines = new QVBoxLayout();
    lines->setSpacing(0);
    if (_props.userLabel) {
      // Set smaller before it is cut (an account without a name shows its address here), measured
      // in the font it is drawn in; only a name longer than even that ends with an ellipsis.
      auto* l = new KvLabel({.text = *_props.userLabel, .fontSize = 13, .fontWeight = 600, .color = &KvTokens::text,
                             .maxLines = 1, .minFontSize = 10.5},
                            user);
      l->setObjectName(QStringLiteral("sidebarUserLabel"));
      // As in textLabel(), the name's width is ignored, so it cannot widen the column.
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      lines->addWidget(l);
    }
    if (_props.userEmail) {
      // The address whole: set smaller where it is long, and on two lines (broken after its "@")
      // where even that is too wide; screen readers read it as it is.
      QString shown = *_props.userEmail;
      // U+200B is a space of no width: it draws nothing but allows a line break at that spot.
      // Since it is part of the shown text, the accessible name below is set from the untouched
      // address.
      shown.replace(QLatin1Char('@'), QStringLiteral("@\u200B"));
      auto* l = kvWrapping(new KvLabel(
          {.text = shown, .fontSize = 11, .color = &KvTokens::mutedText, .maxLines = 2, .minFontSize = 9.5}, user));
      l->setObjectName(QStringLiteral("sidebarUserEmail"));
      l->setAccessibleName(*_props.userEmail);
      lines->addWidget(l);
    }
    userRow->addLayout(lines, 1);
  }
  column->addWidget(user);

  // The frame leaves the callback empty where collapsing is not offered, and then no button is
  // built and collapseButton() returns null.
  if (!overlay && _props.onCollapseToggle) {
    column->addSpacing(5);
    // The label is passed as the accessible name too, since the rail shows only the arrow.
    auto* collapse = new HoverBox(_props.onCollapseToggle, _props.collapseLabel, _content);
    collapse->setObjectName(QStringLiteral("sidebarCollapse"));
    auto* row = new QHBoxLayout(collapse);
    if (rail) {
      row->setContentsMargins(0, 10, 0, 10);
      row->addStretch(1);
      // The arrow points the way the edge will move: outwards on the rail, inwards in the expanded
      // column below.
      row->addWidget(new NamedGlyph(QStringLiteral("keyboard_double_arrow_right"), 20, t.mutedText, collapse));
      row->addStretch(1);
    } else {
      row->setContentsMargins(14, 9, 14, 9);
      row->setSpacing(12);
      row->addWidget(new NamedGlyph(QStringLiteral("keyboard_double_arrow_left"), 20, t.mutedText, collapse));
      row->addWidget(textLabel(_props.collapseLabel, TextStyle{.fontSize = 13, .fontWeight = 600, .color = t.mutedText},
                               collapse),
                     1);
    }
    column->addWidget(collapse);
    _collapse = collapse;
  }
  // A child added to a parent that is already visible stays hidden until shown, so without this a
  // rebuild would leave the column blank.
  _content->show();
}

void DesktopSidebar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool shortNow = height() < kShortBelow;
  // Each step of the width animation comes through here as well; leaving early keeps those steps
  // from rebuilding the content. At 579 high the sidebar is short, at 580 it is not.
  if (shortNow == _short) return;
  _short = shortNow;
  rebuild();
}

void DesktopSidebar::paintEvent(QPaintEvent*) {
  const KvTokens& t = KvTokens::of(this);
  QPainter p(this);
  p.fillRect(rect(), t.surface);
  p.setPen(t.line);
  // The dividing line stands on the edge that faces the page: the right one, or the left one when
  // the layout runs from right to left.
  const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
  p.drawLine(x, 0, x, height());
}
