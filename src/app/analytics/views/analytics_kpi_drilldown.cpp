/*
 * Builds the body of a key figure's bottom sheet from one metric spec: a hero, then the cards the
 * spec has data for, then two pills below the scrolling part. Everything is made once in the
 * constructors from the spec and the accent of its key, so a sheet already open doesn't follow
 * later data. Both pills go through closeSheet, which climbs the parent chain to the overlay, so
 * they work only while the sheet sits inside one.
 */
#include "analytics/views/analytics_kpi_drilldown.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_bottom_sheet.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_kpi_cards.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/material_symbols.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/widgets/app_messenger.h"

namespace {

constexpr SymbolIcon kSparkle{0xE65F, false};  // auto_awesome
constexpr SymbolIcon kShare{0xE80D, false};    // share

// Falls back to an English catalogue when `view` can reach none, so callers always get a usable
// reference. The fallback is a static built on the first call and kept from then on.
const AppLocalizations& drilldownCatalogue(const QWidget* view) {
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  const AppLocalizations* l10n = AppLocalizations::of(view);
  return l10n ? *l10n : *english;
}


// The metric's icon on the main colour at 16 %.
class HeroIcon : public QWidget {
 public:
  HeroIcon(QString icon, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), _icon(analyticsIconGlyphName(icon)), _color(std::move(color)) {
    setFixedSize(KpiDrilldownHero::kIconBox, KpiDrilldownHero::kIconBox);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kvWithOpacity(_color, 0.16));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // At the 44 px box the glyph is 24.2 px wide, which leaves 9.9 px on each side.
    const double side = width() * 0.55;
    material_symbols::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _icon, _color);
  }

 private:
  QString _icon;
  QColor _color;
};

// A surface card holding a header over one view.
QWidget* card(const QString& title, const std::optional<QString>& subtitle, QWidget* body) {
  // The layout is installed on `inner`, so adding the header and `body` to it also makes them
  // children of `inner`.
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AnalyticsCardHeader({title, subtitle, false}));
  column->addWidget(body);
  return new AnalyticsSurfaceCard(inner, {});
}

}  // namespace

// ---- hero ----

KpiDrilldownHero::KpiDrilldownHero(const AnalyticsMetricSpec& metric, const AppLocalizations& l10n,
                                   AnalyticsMetricAccent accent, QWidget* parent)
    : QWidget(parent), _accent(std::move(accent)), _caption(l10n.analytics_kpiVsPrevious30Days()) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 18, 18, 18);
  row->setSpacing(14);
  row->addWidget(new HeroIcon(metric.icon, _accent.solid), 0, Qt::AlignTop);

  // The column and the figure row start without a parent; their widgets become children of the
  // hero when the layouts are joined to `row`.
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  column->addWidget(new AnalyticsElidedLine(metric.label, kv_paint::font(this, 13, 500), true));
  auto* figure = new QHBoxLayout();
  figure->setSpacing(10);
  // The badge right after the figure.
  auto* value = new AnalyticsElidedLine(metric.value, kv_paint::font(this, kValueSize, 800), false);
  // The Preferred width lets a long figure shrink and end in an ellipsis in a narrow sheet instead
  // of forcing the sheet wider.
  value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  figure->addWidget(value, 0, Qt::AlignBottom);
  // _badge stays null for an absent trend and for exactly 0, so users of badge() must check it. A
  // trend that is not a number differs from 0 and does get a badge.
  if (metric.trendPercent && *metric.trendPercent != 0) {
    _badge = new AnalyticsTrendBadge(*metric.trendPercent);
    figure->addWidget(_badge, 0, Qt::AlignBottom);
  }
  // Takes the spare width; without it the figure could grow and push the badge away to the far
  // end.
  figure->addStretch(1);
  column->addLayout(figure);
  column->addWidget(new AnalyticsElidedLine(_caption, kv_paint::font(this, 12, 500), true));
  row->addLayout(column, 1);
}

void KpiDrilldownHero::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kv_paint::paintBox(p, QRectF(rect()), kRadius, _accent.lightTint, _accent.strongerTint, 1);
}

// ---- sheet ----

AnalyticsKpiDrilldownSheet::AnalyticsKpiDrilldownSheet(AnalyticsMetricSpec metric, QWidget* parent)
    : QWidget(parent), _metric(std::move(metric)) {
  const AppLocalizations& l10n = drilldownCatalogue(this);
  const AnalyticsMetricAccent accent = AnalyticsMetricAccent::of(_metric.key);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  _hero = new KpiDrilldownHero(_metric, l10n, accent);
  column->addWidget(_hero);
  // A series without a title gets no card, and _dailyBars then stays null. The ranking below needs
  // only its items, since its title has a fallback in the catalogue.
  if (!_metric.series.isEmpty() && _metric.seriesTitle) {
    _dailyBars = new AnalyticsDailyBars(_metric.series, accent.solid);
    column->addWidget(card(*_metric.seriesTitle, _metric.seriesSubtitle, _dailyBars));
    _cardTitles << *_metric.seriesTitle;
  }
  if (!_metric.rankedItems.isEmpty()) {
    const QString title = _metric.rankedTitle.value_or(l10n.analytics_rankedPerPractitioner());
    _rankedBars = new AnalyticsRankedBars(_metric.rankedItems, accent.solid);
    column->addWidget(card(title, std::nullopt, _rankedBars));
    _cardTitles << title;
  }
  // Spare height goes here, which keeps the cards together at the top.
  column->addStretch(1);

  auto* pills = new QHBoxLayout();
  pills->setSpacing(12);
  _ask = new AnalyticsActionPill({kSparkle, l10n.analytics_kpiAskAbout(), true, [this] { closeSheet(); }});
  _share = new AnalyticsActionPill({kShare, l10n.analytics_kpiShare(), false, [this] { shareAndClose(); }});
  pills->addWidget(_ask, 1);
  pills->addWidget(_share, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 8, 24, 24);
  outer->setSpacing(16);
  // Only the scrolling part stretches, so long content scrolls while the pills keep their place at
  // the bottom.
  outer->addWidget(new AnalyticsSheetScrollPart(content), 1);
  outer->addLayout(pills);
}

// Closes the nearest overlay above the sheet and stops there, so an overlay further out stays
// open. Without one the call does nothing.
void AnalyticsKpiDrilldownSheet::closeSheet() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* overlay = qobject_cast<ModalOverlay*>(w)) {
      overlay->close();
      return;
    }
  }
}

// No sharing target exists on this computer: the sheet closes and says so, rather than closing as if
// something had been sent.
void AnalyticsKpiDrilldownSheet::shareAndClose() {
  // The text and the messenger are both looked up from this widget, so they are fetched while it
  // still sits in its window; after closeSheet only these locals are used. With no messenger the
  // sheet closes without a message.
  const QString text = drilldownCatalogue(this).day_fixes_kpiShareUnavailable();
  SnackMessenger* messenger = SnackMessenger::of(this);
  closeSheet();
  if (messenger) messenger->showSnackBar(text);
}

// The builder captures `metric` by reference, so it may run only while the caller's object lives;
// the sheet itself keeps its own copy.
ModalOverlay* AnalyticsKpiDrilldownSheet::open(QWidget* context, const AnalyticsMetricSpec& metric) {
  return showAnalyticsBottomSheet(context, [&metric](QWidget* parent) { return new AnalyticsKpiDrilldownSheet(metric, parent); });
}
