/*
 * Draws a bar of tab segments above the view of the chosen tab and cross-fades from one view to
 * the next. A tap only reports: it runs from the segment through the control to the owner's
 * callback, and neither the highlight nor the view moves until setSelected is called. That call
 * hands the tab to the control, whose segments animate their colours, and to the switcher, which
 * makes the new view and fades the old one out. Callbacks are copied before they run, because the
 * owner's answer may replace the stored ones.
 */
#include "analytics/views/analytics_tabs.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScroller>
#include <QScrollerProperties>
#include <QVBoxLayout>
#include <QtMath>

#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"

namespace {

constexpr double kSegmentFontSize = 13;
constexpr int kSegmentWeight = 700;
constexpr double kBarRadius = 12;
constexpr int kBarPadding = 4;

// The colour `t` of the way from `from` to `to`; exactly the end colours at 0 and 1.
QColor mix(const QColor& from, const QColor& to, double t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                          float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
}

// Keeps the red, green and blue and clears only the alpha, so that a fade to the full tint changes
// its opacity and does not pass through a darker colour.
QColor transparentOf(QRgb rgba) {
  QColor c = QColor::fromRgba(rgba);
  c.setAlpha(0);
  return c;
}

QString labelOf(const AppLocalizations& l10n, AnalyticsDashboardTab tab) {
  switch (tab) {
    case AnalyticsDashboardTab::report:
      return l10n.analytics_tabReport();
    case AnalyticsDashboardTab::myReports:
      return l10n.analytics_tabMyReports();
    case AnalyticsDashboardTab::compliance:
      return l10n.analytics_tabCompliance();
  }
  // Reached only by a value outside the three enumerators; the label is then empty.
  return {};
}

}  // namespace

// ---- segment ----

AnalyticsSegmentButton::AnalyticsSegmentButton(Props props, QWidget* parent)
    : QAbstractButton(parent), _props(std::move(props)), _selectedness(_props.selected ? 1 : 0) {
  // The initial selection went straight into _selectedness, so a segment made as selected is drawn
  // so from its first paint, without a transition.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setText(_props.label);
  _transition.setDuration(kTransitionMs);
  _transition.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _selectedness = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_props.onTap) return;
    // The copy keeps the function alive while it runs: the tap may come back through setProps,
    // which overwrites _props.onTap.
    const std::function<void()> tap = _props.onTap;
    tap();
  });
}

void AnalyticsSegmentButton::setProps(Props props) {
  const bool was = _props.selected;
  _props = std::move(props);
  setText(_props.label);
  // Only a real change of selection animates. Setting the same state again, as the control does
  // whenever it refreshes its labels, leaves a running transition alone.
  if (was != _props.selected) {
    _transition.stop();
    // Starts from the value drawn now, so a change of mind midway does not jump: deselected at
    // 0.4, the segment goes from 0.4 to 0, not from 1.
    _transition.setStartValue(_selectedness);
    _transition.setEndValue(_props.selected ? 1.0 : 0.0);
    _transition.start();
  }
  // The label may have changed, and the size hint is measured from it.
  updateGeometry();
  update();
}

QColor AnalyticsSegmentButton::fillColor() const {
  // The alpha of kSelectedFill is 0x1A, 26 of 255; halfway through the transition the fill is
  // drawn with about 13.
  return mix(transparentOf(kSelectedFill), QColor::fromRgba(kSelectedFill), _selectedness);
}

QColor AnalyticsSegmentButton::borderColor() const {
  return mix(transparentOf(kSelectedBorder), QColor::fromRgba(kSelectedBorder), _selectedness);
}

QColor AnalyticsSegmentButton::textColor() const {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  return mix(t.muted, t.accent, _selectedness);
}

QSize AnalyticsSegmentButton::sizeHint() const {
  const QFontMetricsF m(kv_paint::font(this, kSegmentFontSize, kSegmentWeight));
  // The hint leaves 28 px beside the text and paintEvent insets it by 20, so at this width the
  // label is not elided: a 50.3 px label gives 51 + 28 = 79, of which 59 are left for the text.
  return {qCeil(m.horizontalAdvance(_props.label)) + 28, 34};
}

// Far narrower than a label, so the bar can shrink with its window; paintEvent then shortens the
// text with an ellipsis.
QSize AnalyticsSegmentButton::minimumSizeHint() const { return {28, 34}; }

void AnalyticsSegmentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  kv_paint::paintBox(p, rect(), kRadius, fillColor(), borderColor(), 1);
  const QFont font = kv_paint::font(this, kSegmentFontSize, kSegmentWeight);
  const QFontMetricsF m(font);
  p.setFont(font);
  p.setPen(textColor());
  const QRect textRect = rect().adjusted(10, 0, -10, 0);
  p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, m.elidedText(_props.label, Qt::ElideRight, textRect.width()));
}

// ---- control ----

AnalyticsSegmentedControl::AnalyticsSegmentedControl(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // With segments 34 px high, the padding above and below makes the bar 42 px high.
  row->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding);
  row->setSpacing(kBarPadding);
  for (std::size_t i = 0; i < kAllAnalyticsDashboardTabs.size(); ++i) {
    // The segments are made once, empty, and then only updated by applyProps; replacing them would
    // lose their running transitions.
    auto* segment = new AnalyticsSegmentButton({}, this);
    row->addWidget(segment, 1);  // equal widths
    _segments.append(segment);
  }
  applyProps();
}

void AnalyticsSegmentedControl::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void AnalyticsSegmentedControl::applyProps() {
  // Null while no catalogue can be reached from here; the tab's name then stands in until event()
  // applies the props again.
  const AppLocalizations* l10n = AppLocalizations::of(this);
  for (qsizetype i = 0; i < _segments.size(); ++i) {
    const AnalyticsDashboardTab tab = kAllAnalyticsDashboardTabs[std::size_t(i)];
    _segments[i]->setProps({
        l10n ? labelOf(*l10n, tab) : analyticsDashboardTabName(tab),
        tab == _props.selected,
        [this, tab] {
          if (!_props.onChanged) return;
          // Read at the time of the tap, so the newest callback is the one called, and copied
          // because it may call setProps on this control.
          const std::function<void(AnalyticsDashboardTab)> changed = _props.onChanged;
          changed(tab);
        },
    });
  }
}

AnalyticsSegmentButton* AnalyticsSegmentedControl::segment(AnalyticsDashboardTab tab) const {
  // Uses the enumerator's value as the index, so kAllAnalyticsDashboardTabs must list the tabs in
  // the order of their values, from 0. A value out of range gives null.
  return _segments.value(qsizetype(tab));
}

bool AnalyticsSegmentedControl::event(QEvent* event) {
  // The labels come from the catalogue of the view's scope, reachable once it is placed there
  // (at the latest when it is shown).
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish || event->type() == QEvent::Show) {
    applyProps();
  }
  return QWidget::event(event);
}

void AnalyticsSegmentedControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  kv_paint::paintBox(p, rect(), kBarRadius, t.surface, t.border, 1);
}

// ---- switcher ----

AnalyticsTabSwitcher::AnalyticsTabSwitcher(AnalyticsDashboardTab tab, AnalyticsTabViews views, QWidget* parent)
    : QWidget(parent), _tab(tab), _views(std::move(views)), _stack(new QGridLayout(this)) {
  _stack->setContentsMargins(0, 0, 0, 0);
  _stack->setSpacing(0);
  _transition.setDuration(kTransitionMs);
  // The animation delivers plain linear progress from 0 to 1; setProgress applies a separate curve
  // to each view.
  _transition.setStartValue(0.0);
  _transition.setEndValue(1.0);
  connect(&_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
  connect(&_transition, &QVariantAnimation::finished, this, [this] { finishTransition(); });
  // The first view appears without a fade.
  _current = make(tab);
}

// Stopping midway does not emit finished(), so finishTransition() does not run during destruction.
AnalyticsTabSwitcher::~AnalyticsTabSwitcher() { _transition.stop(); }

QWidget* AnalyticsTabSwitcher::make(AnalyticsDashboardTab tab) {
  const AnalyticsTabViewFactory* factory = nullptr;
  switch (tab) {
    case AnalyticsDashboardTab::report:
      factory = &_views.report;
      break;
    case AnalyticsDashboardTab::myReports:
      factory = &_views.myReports;
      break;
    case AnalyticsDashboardTab::compliance:
      factory = &_views.compliance;
      break;
  }
  QWidget* view = factory && *factory ? (*factory)() : nullptr;
  // Covers both an empty factory and one that returns null, so the code below can rely on a view.
  if (!view) view = new QWidget();  // a tab without a view shows an empty area
  view->setObjectName(analyticsDashboardTabName(tab));
  // All views share one cell: during a cross-fade the two lie over each other, and the cell has
  // room for the larger.
  _stack->addWidget(view, 0, 0);
  view->show();
  return view;
}

void AnalyticsTabSwitcher::setTab(AnalyticsDashboardTab tab) {
  if (tab == _tab) return;
  // A change during a cross-fade drops the view that was already leaving.
  if (_transition.state() == QAbstractAnimation::Running) {
    // An animation stopped before its end does not emit finished(), so the clean-up is called by
    // hand. Without it the older leaving view would stay in the grid once _outgoing is
    // overwritten.
    _transition.stop();
    finishTransition();
  }
  _tab = tab;
  _outgoing = _current;
  _current = make(tab);
  if (_outgoing) {
    _fadeOut = new QGraphicsOpacityEffect(_outgoing);
    _outgoing->setGraphicsEffect(_fadeOut);
    // The leaving view no longer takes clicks while it is still partly visible.
    _outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  _fadeIn = new QGraphicsOpacityEffect(_current);
  // Invisible before the animation starts, so the new view does not flash at full opacity.
  _fadeIn->setOpacity(0);
  _current->setGraphicsEffect(_fadeIn);
  _current->raise();
  _transition.start();
}

// The new view eases out, the old one eases in.
void AnalyticsTabSwitcher::setProgress(double t) {
  // Halfway, at t = 0.5, the new view is at 1 - 0.5³ = 0.875 and the old one at 1 - 0.5³ = 0.875
  // as well, so the area does not look washed out in the middle.
  if (_fadeIn) _fadeIn->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
  if (_fadeOut) _fadeOut->setOpacity(1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
}

void AnalyticsTabSwitcher::finishTransition() {
  // Removing the effect also deletes it, which clears _fadeIn, and the view is painted directly
  // again.
  if (_current) _current->setGraphicsEffect(nullptr);
  if (_outgoing) {
    // Taken out of the grid at once, so the switcher's size depends on the new view alone; the
    // deletion waits for the event loop, so a handler still running in the old view can return.
    _stack->removeWidget(_outgoing);
    _outgoing->hide();
    _outgoing->deleteLater();
  }
  _outgoing = nullptr;
}

// ---- compact body ----

AnalyticsDashboardTabs::AnalyticsDashboardTabs(Props props, QWidget* parent)
    : QScrollArea(parent), _onTabChanged(std::move(props.onTabChanged)) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* column = new QWidget();
  column->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 12, 16, 24);
  layout->setSpacing(16);
  _control = new AnalyticsSegmentedControl({props.selected, [this](AnalyticsDashboardTab tab) {
                                              if (!_onTabChanged) return;
                                              const auto changed = _onTabChanged;
                                              changed(tab);
                                            }},
                                           column);
  _switcher = new AnalyticsTabSwitcher(props.selected, std::move(props.views), column);
  layout->addWidget(_control);
  layout->addWidget(_switcher);
  // Takes up the spare height, so that the control and the view stay at the top of a tall
  // viewport.
  layout->addStretch(1);
  setWidget(column);
  viewport()->setAutoFillBackground(false);

  // Dragged with the pointer, it overshoots and springs back even when everything fits.
  QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
  // This is a copy; the changes below take effect only when it is set back on the scroller.
  QScrollerProperties scrolling = QScroller::scroller(viewport())->scrollerProperties();
  scrolling.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                            QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
  scrolling.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                            QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  // A tap reaches the views at once; only a drag becomes a scroll.
  scrolling.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
  QScroller::scroller(viewport())->setScrollerProperties(scrolling);
}

void AnalyticsDashboardTabs::setSelected(AnalyticsDashboardTab tab) {
  // setProps replaces the whole struct, so the callback has to be passed again; with the tab
  // alone, later taps would report nothing.
  _control->setProps({tab, [this](AnalyticsDashboardTab t) {
                        if (!_onTabChanged) return;
                        const auto changed = _onTabChanged;
                        changed(t);
                      }});
  _switcher->setTab(tab);
}
