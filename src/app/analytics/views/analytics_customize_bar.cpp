/*
 * Builds the bar that enters and leaves layout editing, and the tray whose pills bring hidden
 * cards back. Both hold Props and recreate their pills on each setProps, and a pill's click goes
 * to a callback read from the owner's Props at that moment. Neither changes its own state on a
 * click: the owner is expected to answer with new Props. Because that answer may arrive while a
 * pill is still handling its click, old pills are released with deleteLater. Texts and muted
 * colours are applied again on polish, reparenting and show, since localizations may not be found
 * at construction.
 */
#include "analytics/views/analytics_customize_bar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/view_helpers.h"

namespace {

// Shared by sizeHint, minimumSizeHint and paintEvent of BarPill; a measure used in one but not the
// others would clip the label or leave a gap.
constexpr int kBarPillIcon = 16;
constexpr int kBarPillGap = 6;
constexpr int kBarPillPadX = 12;
constexpr int kBarPillPadY = 8;
constexpr double kBarPillFontSize = 12.5;
constexpr double kBarPillLetterSpacing = -0.1;


// Items in rows from the reading direction's start, `spacing` apart in both directions.
class StartWrapLayout : public QLayout {
 public:
  // Passing the parent installs the layout on it. The margins are zero because arrange() and the
  // size methods do not take margins into account.
  StartWrapLayout(int spacing, QWidget* parent) : QLayout(parent), _spacing(spacing) { setContentsMargins(0, 0, 0, 0); }
  // The layout owns its items, but the widgets inside them belong to their parent widget and are
  // not deleted here.
  ~StartWrapLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { _items.append(item); }
  int count() const override { return int(_items.size()); }
  // QList::value yields null for an index out of range, which is how callers walking a QLayout
  // find its end.
  QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  QLayoutItem* takeAt(int index) override {
    // The range check is needed because QList::takeAt requires a valid index; the null result also
    // ends the loops that empty the layout.
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of the same code that places the items, so the promised height and the real rows
  // agree.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override {
    int w = 0;
    int h = 0;
    for (QLayoutItem* item : _items) {
      // The preferred size is a single row: widths 80, 100 and 60 with a spacing of 8 give 80 +
      // 108 + 68 = 256.
      w += item->sizeHint().width() + (w > 0 ? _spacing : 0);
      h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
  }
  QSize minimumSize() const override {
    QSize s;
    // The widest single item is enough, because everything else can wrap below it.
    for (QLayoutItem* item : _items) s = s.expandedTo(item->minimumSize());
    return s;
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  // Places the items row by row and returns the total height; with `apply` false nothing moves.
  // With a spacing of 8, a 200 px rect and items 80, 100 and 60 wide and 32 high, the first two
  // end at 188, the third would end at 256 and wraps to y = 40, and the result is 72. Without
  // items it is 0.
  int arrange(const QRect& rect, bool apply) const {
    const Qt::LayoutDirection dir = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = rect.left();
    int y = rect.top();
    int rowHeight = 0;
    for (QLayoutItem* item : _items) {
      const QSize hint = item->sizeHint();
      const int w = std::min(hint.width(), rect.width());
      // The first test keeps an item at the start of a row from wrapping again, which would leave
      // an empty row. QRect::right() is left + width - 1, hence the + 1.
      if (x > rect.left() && x + w > rect.right() + 1) {
        x = rect.left();
        y += rowHeight + _spacing;
        rowHeight = 0;
      }
      // Rows are computed from left to right and mirrored within `rect` for right-to-left layouts.
      if (apply) item->setGeometry(QStyle::visualRect(dir, rect, QRect(x, y, w, hint.height())));
      x += w + _spacing;
      rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.top();
  }

  QList<QLayoutItem*> _items;
  int _spacing;
};

// Gives `label` the muted colour of the palette that applies to `context` now.
void recolorMuted(QLabel* label, const QWidget* context) {
  // The customize bar has no hint label outside editing and passes null then.
  if (label == nullptr) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AnalyticsDashboardTheme::of(context).muted);
  label->setPalette(palette);
}

QLabel* mutedLabel(QWidget* parent, double size, int weight, double letterSpacing) {
  auto* label = new QLabel(parent);
  // Keeps markup characters in a text from being interpreted as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(kv_paint::font(parent, size, weight, letterSpacing));
  recolorMuted(label, parent);
  return label;
}

}  // namespace

// ---- pill ----

BarPill::BarPill(Props props, QWidget* parent) : QAbstractButton(parent) {
  // The hint is the largest width: a pill does not stretch in a row, but it may shrink and elide
  // its label.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] { runCallback(_props.onTap); });
  setProps(std::move(props));
}

void BarPill::setProps(Props props) {
  _props = std::move(props);
  setText(_props.label);
  setAccessibleName(_props.label);
  updateGeometry();
  update();
}

QSize BarPill::sizeHint() const {
  const QFontMetricsF m(kv_paint::font(this, kBarPillFontSize, 700, kBarPillLetterSpacing));
  const int height = 2 * kBarPillPadY + std::max(kBarPillIcon, qCeil(m.height()));
  return {qCeil(2 * kBarPillPadX + kBarPillIcon + kBarPillGap + m.horizontalAdvance(_props.label)) + 1, height};
}

QSize BarPill::minimumSizeHint() const { return {2 * kBarPillPadX + kBarPillIcon, sizeHint().height()}; }

void BarPill::paintEvent(QPaintEvent*) {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  kv_paint::paintBox(p, box, kRadius, _props.primary ? t.accent : t.surface,
                     _props.primary ? t.accent : t.border, 1);
  // Pressing darkens more than hovering, and isDown() comes first so that a press made without the
  // pointer shows too.
  if (isDown() || underMouse()) {
    kv_paint::paintBox(p, box, kRadius, QColor(0, 0, 0, isDown() ? 26 : 10), Qt::transparent, 0);
  }
  const QColor content = _props.primary ? QColor(Qt::white) : t.ink;
  const QFont font = kv_paint::font(this, kBarPillFontSize, 700, kBarPillLetterSpacing);
  const QFontMetricsF m(font);
  const Qt::LayoutDirection dir = layoutDirection();
  // Left-to-right position, mirrored below: in a pill 120 px wide the icon starts at 12, or at 92
  // in a right-to-left layout.
  const QRect iconRect(kBarPillPadX, (height() - kBarPillIcon) / 2, kBarPillIcon, kBarPillIcon);
  material_symbols::paint(p, QRectF(QStyle::visualRect(dir, rect(), iconRect)), _props.icon, content, dir);
  const int textLeft = kBarPillPadX + kBarPillIcon + kBarPillGap;
  // At the minimum width of 40 the sum is 40 - 34 - 12 = -6, so it is held at 0.
  const QRect textRect(textLeft, 0, std::max(0, width() - textLeft - kBarPillPadX), height());
  p.setFont(font);
  p.setPen(content);
  p.drawText(QStyle::visualRect(dir, rect(), textRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             m.elidedText(_props.label, Qt::ElideRight, textRect.width()));
}

// ---- customize bar ----

AnalyticsCustomizeBar::AnalyticsCustomizeBar(Props props, QWidget* parent) : QWidget(parent) {
  // The row has to exist before setProps, because rebuild() fetches it through layout() and casts
  // it to QHBoxLayout without a check.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  setProps(std::move(props));
}

void AnalyticsCustomizeBar::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void AnalyticsCustomizeBar::rebuild() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  while (QLayoutItem* item = row->takeAt(0)) {
    // This may run inside the click of one of these pills, when onToggle leads to setProps;
    // deleting the sender at once would destroy it while its signal is still being delivered.
    // Stretches and spacings have no widget, so just their item is deleted.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // Forget the old pointers now, as the widgets behind them go away later.
  _pills.clear();
  _hint = nullptr;
  // Customize and Done share this callback; the bar changes mode when setProps brings a new
  // `editing` value.
  const auto toggle = [this] { runCallback(_props.onToggle); };
  if (!_props.editing) {
    // The stretch pushes the single pill to the end of the row.
    row->addStretch(1);
    // The pills are created without labels, which applyTexts() fills in at the end.
    _pills.append(new BarPill({.icon = kCustomizeIcon, .onTap = toggle}, this));
    row->addWidget(_pills.back());
  } else {
    _hint = mutedLabel(this, 12.5, 500, 0);
    _hint->setWordWrap(true);
    row->addWidget(_hint, 1);
    row->addSpacing(10);
    _pills.append(new BarPill({.icon = kResetIcon, .onTap = [this] { runCallback(_props.onReset); }}, this));
    row->addWidget(_pills.back());
    row->addSpacing(8);
    _pills.append(new BarPill({.icon = kDoneIcon, .onTap = toggle, .primary = true}, this));
    row->addWidget(_pills.back());
  }
  applyTexts();
}

void AnalyticsCustomizeBar::applyTexts() {
  const AppLocalizations* l10n = AppLocalizations::of(this);
  recolorMuted(_hint, this);
  // The colour above is refreshed even without localizations; the texts then wait for a later
  // event. The count check guards the indexes used below.
  if (l10n == nullptr || _pills.size() != (_props.editing ? 2 : 1)) return;
  const auto relabel = [](BarPill* pill, const QString& label) {
    // Changing a copy and setting it back keeps the icon, action and style, and makes the pill
    // measure itself again.
    BarPill::Props props = pill->props();
    props.label = label;
    pill->setProps(std::move(props));
  };
  if (!_props.editing) {
    relabel(_pills[0], l10n->analytics_layoutCustomize());
  } else {
    _hint->setText(l10n->analytics_layoutHint());
    relabel(_pills[0], l10n->analytics_layoutReset());
    relabel(_pills[1], l10n->analytics_layoutDone());
  }
}

bool AnalyticsCustomizeBar::event(QEvent* event) {
  // Moments at which the widget may have gained a parent or become visible, so lookups that start
  // from it can give a new result.
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    applyTexts();
  }
  return QWidget::event(event);
}

// ---- hidden cards tray ----

AnalyticsHiddenCardsTray::AnalyticsHiddenCardsTray(Props props, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(10);
  _heading = mutedLabel(this, 11, 700, 0.4);
  column->addWidget(_heading);
  _pillBox = new QWidget(this);
  // Becomes the layout of _pillBox through its constructor, so no pointer is kept; rebuild() gets
  // it back with layout().
  new StartWrapLayout(kPillSpacing, _pillBox);
  column->addWidget(_pillBox);
  setProps(std::move(props));
}

void AnalyticsHiddenCardsTray::setProps(Props props) {
  _props = std::move(props);
  rebuild();
}

void AnalyticsHiddenCardsTray::rebuild() {
  QLayout* wrap = _pillBox->layout();
  while (QLayoutItem* item = wrap->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater takes effect only once control returns to the event loop; hiding at once keeps
      // old pills from showing among the new ones.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  _pills.clear();
  for (const AnalyticsHiddenCardEntry& entry : std::as_const(_props.entries)) {
    // Copied for the lambda, because `entry` refers into _props.entries, which the next setProps
    // replaces.
    const AnalyticsReportBlock block = entry.block;
    auto* pill = new BarPill({.icon = kRestoreIcon,
                              .label = entry.title,
                              .onTap =
                                  [this, block] {
                                    // The callback may lead to setProps, which overwrites
                                    // _props.onRestore; the local copy keeps the function alive
                                    // until its call returns.
                                    const auto onRestore = _props.onRestore;
                                    if (onRestore) onRestore(block);
                                  }},
                             _pillBox);
    wrap->addWidget(pill);
    // A child created under a parent that is already visible starts hidden.
    pill->show();
    _pills.append(pill);
  }
  if (const AppLocalizations* l10n = AppLocalizations::of(this)) _heading->setText(l10n->analytics_layoutHiddenCards());
}

bool AnalyticsHiddenCardsTray::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    recolorMuted(_heading, this);
    if (const AppLocalizations* l10n = AppLocalizations::of(this); l10n && _heading) _heading->setText(l10n->analytics_layoutHiddenCards());
  }
  return QWidget::event(event);
}

void AnalyticsHiddenCardsTray::paintEvent(QPaintEvent*) {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kv_paint::paintBox(p, QRectF(rect()), 16, t.surface, t.border, 1);
}
