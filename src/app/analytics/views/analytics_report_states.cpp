/*
 * Provides the pieces that surround the analytics report: the loading card, the amber banner and
 * the prompt bar. Constructors store their arguments; `build` later receives the texts and creates
 * the child widgets, so pointers such as `_field` and `_retry` are null until then. Painted parts
 * look the theme up at each paint, while labels carry a colour in their palette that has to be set
 * again if the theme differs. User actions end in a callback supplied by the owner.
 */
#include "analytics/views/analytics_report_states.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_style.h"

namespace {

constexpr QRgb kSage = 0xFF7A8C6A;

// `context` is used only to choose the font; the label is made without a parent and gets one when
// a layout takes it. Plain text format keeps Qt from showing a string that looks like markup as
// rich text.
QLabel* textLabel(QWidget* context, const QString& text, double size, int weight) {
  auto* label = new QLabel(text);
  label->setFont(kv_paint::font(context, size, weight));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Changes only the text role and leaves the rest of the palette alone. The null check lets
// `applyColors` run before `build` has made the labels.
void setTextColor(QLabel* label, const QColor& color) {
  if (label == nullptr) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// An icon centred in a rounded square of a fill.
class IconTile : public QWidget {
 public:
  // Fill and ink are functions of the theme, called at each paint, so a repaint is enough to
  // follow a theme change. `iconShare` is the icon's part of the tile's width: 0.5 of a 36 px tile
  // gives an 18 px icon.
  IconTile(SymbolIcon icon, int side, double radius, std::function<QColor(const AnalyticsDashboardTheme&)> fill,
           std::function<QColor(const AnalyticsDashboardTheme&)> ink, double iconShare = 0.5, QWidget* parent = nullptr)
      : QWidget(parent), _icon(icon), _radius(radius), _iconShare(iconShare), _fill(std::move(fill)), _ink(std::move(ink)) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(_fill(t));
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    // A null icon leaves just the filled square, which is how the busy loading card gets a
    // backdrop for its spinner.
    if (_icon.isNull()) return;
    const double side = width() * _iconShare;
    material_symbols::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _icon, _ink(t),
                            layoutDirection());
  }

 private:
  SymbolIcon _icon;
  double _radius;
  double _iconShare;
  std::function<QColor(const AnalyticsDashboardTheme&)> _fill;
  std::function<QColor(const AnalyticsDashboardTheme&)> _ink;
};

// The banner's small button: surface fill, line border, the refresh icon and the bold label in the
// warning ink.
class RetryButton : public QAbstractButton {
 public:
  static constexpr int kIcon = 16;

  RetryButton(QString label, std::function<void()> onTap, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
      if (onTap) onTap();
    });
  }

  // Adds up the parts that `paintEvent` places: 12 px edge, 16 px icon, 6 px gap, text, 12 px
  // edge. A text of 80.3 px gives 126.3, rounded up to 127 so that the last glyph is not cut. An
  // inset changed here has to change there too.
  QSize sizeHint() const override {
    const QFontMetricsF m(labelFont());
    return {int(std::ceil(12 + kIcon + 6 + m.horizontalAdvance(text()) + 12)),
            int(std::ceil(std::max<double>(kIcon, m.height()) + 12))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
    // The half pixel inset centres the 1 px border on whole pixels, so it is drawn sharp and stays
    // inside the widget.
    kv_paint::paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, isDown() ? t.subtle : t.surface, t.border, 1);
    const Qt::LayoutDirection dir = layoutDirection();
    // `visualRect` mirrors the left-to-right position when the layout runs right to left: in a
    // button 146 px wide the icon at x 12 moves to x 118.
    const QRect icon = QStyle::visualRect(dir, rect(), QRect(12, (height() - kIcon) / 2, kIcon, kIcon));
    material_symbols::paint(p, QRectF(icon), AnalyticsUnavailableBanner::kRefreshIcon, t.warningInk, dir);
    p.setFont(labelFont());
    p.setPen(t.warningInk);
    const QRect label = QStyle::visualRect(dir, rect(), QRect(12 + kIcon + 6, 0, width() - 12 - kIcon - 6 - 12, height()));
    p.drawText(label, int(Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine), text());
  }

 private:
  QFont labelFont() const { return kv_paint::font(this, 12.5, 700); }
};

}  // namespace

// ---- loading card ----

AnalyticsLoadingStateCard::Step::Step(QString text, bool done, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _done(done) {
  // The font has to be set first, because `sizeHint` measures with `font()` and its result is
  // frozen into the fixed height two lines on.
  setFont(kv_paint::font(this, 13, 500));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

QSize AnalyticsLoadingStateCard::Step::sizeHint() const {
  const QFontMetricsF m(font());
  return {int(std::ceil(18 + 10 + m.horizontalAdvance(_text))), int(std::ceil(std::max(18.0, m.height())))};
}

void AnalyticsLoadingStateCard::Step::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const Qt::LayoutDirection dir = layoutDirection();
  const QRect icon = QStyle::visualRect(dir, rect(), QRect(0, (height() - 18) / 2, 18, 18));
  material_symbols::paint(p, QRectF(icon), _done ? kDone : kPending, _done ? QColor::fromRgba(kSage) : t.muted, dir,
                          _done);
  p.setPen(_done ? t.ink : t.muted);
  const QRect text = QStyle::visualRect(dir, rect(), QRect(28, 0, width() - 28, height()));
  p.drawText(text, int(Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine),
             QFontMetricsF(font()).elidedText(_text, Qt::ElideRight, text.width()));
}

AnalyticsLoadingStateCard::AnalyticsLoadingStateCard(bool busy, QWidget* parent)
    : AnalyticsLocalizedCard(parent), _busy(busy) {}

// Builds from the inside out: tile, texts and steps go into `inner`, which a surface card wraps
// and an outer row centres. Label and spinner colours are read from the theme once, here.
void AnalyticsLoadingStateCard::build(const AppLocalizations& l10n) {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* tile = new IconTile(_busy ? SymbolIcon{} : kRefreshIcon, kIconBox, 14,
                            [](const AnalyticsDashboardTheme& x) { return x.accentTint; },
                            [](const AnalyticsDashboardTheme& x) { return x.accent; });
  if (_busy) {
    // The spinner is a child of the tile and in no layout, so it is placed by hand: (52 - 26) / 2
    // puts it 13 px from the left and top edges.
    _spinner = new KvSpinner({t.accent, 26, 3}, tile);
    _spinner->move((kIconBox - 26) / 2, (kIconBox - 26) / 2);
  }
  column->addWidget(tile, 0, Qt::AlignHCenter);
  column->addSpacing(16);

  QLabel* title = textLabel(this, l10n.analytics_loadingTitle(), 17, 800);
  title->setAlignment(Qt::AlignHCenter);
  setTextColor(title, t.ink);
  column->addWidget(title);
  column->addSpacing(6);
  QLabel* line = textLabel(this, l10n.analytics_loadingSubtitle(), 13, 400);
  line->setAlignment(Qt::AlignHCenter);
  setTextColor(line, t.muted);
  column->addWidget(line);
  column->addSpacing(20);

  const std::pair<QString, bool> steps[] = {
      {l10n.analytics_loadingStepBookings(), true},
      {l10n.analytics_loadingStepKpis(), true},
      {l10n.analytics_loadingStepCompiling(), false},
  };
  for (const auto& [text, done] : steps) {
    auto* step = new Step(text, done);
    column->addWidget(step);
    column->addSpacing(10);
    _steps.append(step);
  }

  auto* card = new AnalyticsSurfaceCard(inner, {QMargins(28, 28, 28, 20), {}});
  card->setMaximumWidth(kMaxWidth);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  // With stretches of 1, 100 and 1 the card takes nearly the whole width until it reaches its 360
  // px maximum; beyond that the two sides share the rest, so a 1000 px row leaves 320 px on each
  // side.
  outer->addWidget(card, 100);
  outer->addStretch(1);
}

// ---- unavailable banner ----

AnalyticsUnavailableBanner::AnalyticsUnavailableBanner(QString timeText, std::function<void()> onRetry, QWidget* parent)
    : AnalyticsLocalizedCard(parent), _timeText(std::move(timeText)), _onRetry(std::move(onRetry)) {}

void AnalyticsUnavailableBanner::build(const AppLocalizations& l10n) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  row->addWidget(new IconTile(kInfoIcon, 36, 10, [](const AnalyticsDashboardTheme& x) { return x.warningIconFill; },
                              [](const AnalyticsDashboardTheme& x) { return x.warningInk; }),
                 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  _title = textLabel(this, l10n.analytics_unavailableTitle(), 14, 800);
  column->addWidget(_title);
  _message = textLabel(this, l10n.analytics_unavailableMessage(_timeText), 13, 400);
  column->addWidget(_message);
  column->addSpacing(6);
  _retry = new RetryButton(l10n.analytics_unavailableRetry(), [this] {
    // The copy keeps the function alive while it runs, even if the call leads to this banner being
    // destroyed.
    const std::function<void()> onRetry = _onRetry;
    if (onRetry) onRetry();
  });
  column->addWidget(_retry, 0, Qt::AlignLeading);
  row->addLayout(column, 1);
  applyColors();
}

// Labels keep the colours they were given, so these are written again whenever the banner may have
// come under another theme. A parent change can bring this call before `build`, when both labels
// are still null.
void AnalyticsUnavailableBanner::applyColors() {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  setTextColor(_title, t.ink);
  setTextColor(_message, t.muted);
}

bool AnalyticsUnavailableBanner::event(QEvent* event) {
  // The base class goes first, so that any labels made while it handles the event exist before
  // they are coloured.
  const bool handled = AnalyticsLocalizedCard::event(event);
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) applyColors();
  return handled;
}

void AnalyticsUnavailableBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  kv_paint::paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, t.warningTint, t.warningBorder, 1);
}

// ---- prompt bar ----

AnalyticsAiPromptBar::AnalyticsAiPromptBar(KvTextController* controller, std::function<void()> onSubmit,
                                           QWidget* parent)
    : AnalyticsLocalizedCard(parent), _controller(controller), _onSubmit(std::move(onSubmit)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AnalyticsAiPromptBar::build(const AppLocalizations& l10n) {
  auto* inner = new QWidget();
  inner->setProperty(AppStyle::kOwnCaretProperty, true);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new IconTile(kSparkle, 20, 0, [](const AnalyticsDashboardTheme&) { return QColor(Qt::transparent); },
                              [](const AnalyticsDashboardTheme& x) { return x.accent; }, 1.0));
  // `_controller` is a `QPointer`, so null is passed here if the controller was deleted before the
  // bar was built.
  _field = new KvLineEdit(_controller, l10n.analytics_promptHint(), 14, inner);
  _field->setAccessibleName(l10n.analytics_promptHint());
  connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
  row->addWidget(_field, 1);
  _generate = new KvButton({.label = l10n.analytics_promptGenerate(),
                            .icon = kGenerateIcon,
                            .onPressed = [this] { submit(); },
                            .primary = true,
                            .small = true},
                           inner);
  row->addWidget(_generate);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {QMargins(16, 10, 10, 10), {}}));
  setFocusProxy(_field);
}

void AnalyticsAiPromptBar::focusField() {
  // The field exists only after the first polish, so polishing is forced here; otherwise a call
  // before the bar is shown would find `_field` null and set no focus.
  ensurePolished();
  if (_field) _field->setFocus(Qt::OtherFocusReason);
}

// Shared by Enter and the button. The local copy lets the owner replace or delete the bar during
// the call without destroying the running function.
void AnalyticsAiPromptBar::submit() {
  const std::function<void()> onSubmit = _onSubmit;
  if (onSubmit) onSubmit();
}
