/*
 * Runs the body of the report tab: it decides which pieces stand in one column and feeds the card
 * grid. Nothing is built until the first Polish event; before that, `setProps` only stores.
 * Afterwards new props go through `applyProps`, which makes or retires the loading card, banner
 * and prompt bar, drops the cached card views and ends in `applyLayout`. Changes to the card
 * layout or the narrow flag enter at `applyLayout` directly, so the cards in `_views` are reused.
 * Cards are created per block as children of the grid.
 */
#include "analytics/views/analytics_report_tab.h"

#include <QEvent>
#include <QVBoxLayout>
#include <utility>

#include "analytics/analytics_metric_details.h"
#include "analytics/analytics_report_tab_state.h"
#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_customize_bar.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_kpi_cards.h"
#include "analytics/views/analytics_report_cards.h"
#include "analytics/views/analytics_report_states.h"
#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "base/text/number_fmt.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

using Block = AnalyticsReportBlock;

// Turns a list of records into bar values, one per record in the same order, with `value` choosing
// the field; counts and amounts both become double.
template <typename Item, typename Value>
QList<double> seriesOf(const std::vector<Item>& items, Value value) {
  QList<double> out;
  out.reserve(qsizetype(items.size()));
  for (const Item& item : items) out.append(double(value(item)));
  return out;
}

template <typename Item, typename Build>
QList<AnalyticsRankedBarItem> rankedOf(const std::vector<Item>& items, Build build) {
  QList<AnalyticsRankedBarItem> out;
  out.reserve(qsizetype(items.size()));
  for (const Item& item : items) out.append(build(item));
  return out;
}

// A ranking under a header, with the title, caption and rows it is given.
class ReportRankedBarsCard : public AnalyticsRankedCard {
 public:
  ReportRankedBarsCard(QString title, std::optional<QString> caption, QList<AnalyticsRankedBarItem> items, QColor color,
                       QWidget* parent)
      : AnalyticsRankedCard(std::move(color), {}, parent),
        _title(std::move(title)),
        _caption(std::move(caption)),
        _items(std::move(items)) {}

 protected:
  Content content(const AppLocalizations&) const override { return {_title, _caption, _items}; }

 private:
  QString _title;
  std::optional<QString> _caption;
  QList<AnalyticsRankedBarItem> _items;
};

}  // namespace

// Names a block both in the hidden cards tray and in card titles made here, so the two agree. With
// no default case, compilers that check enum switches can point out a new block; the empty string
// is for a value no case lists.
QString analyticsReportBlockTitle(const AppLocalizations& l10n, AnalyticsReportBlock block) {
  switch (block) {
    case Block::kpis:
      return l10n.analytics_reportTabKpis();
    case Block::revenueChart:
      return l10n.analytics_reportTabRevenueChart();
    case Block::bookingsChart:
      return l10n.analytics_reportTabBookingsChart();
    case Block::topArticles:
      return l10n.analytics_reportTabTopArticles();
    case Block::caregivers:
      return l10n.analytics_reportTabCaregivers();
    case Block::salesByUser:
      return l10n.analytics_reportTabSalesByUser();
    case Block::claims:
      return l10n.analytics_reportTabClaims();
    case Block::bookingStatus:
      return l10n.analytics_reportTabBookingStatus();
    case Block::newPatients:
      return l10n.analytics_reportTabNewPatients();
    case Block::payments:
      return l10n.analytics_reportTabPayments();
  }
  return {};
}

// ---- spark card ----

AnalyticsReportSparkCard::AnalyticsReportSparkCard(QString title, QString caption, QList<double> values, QColor color,
                                                   QWidget* parent)
    : QWidget(parent), _color(std::move(color)) {
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _header = new AnalyticsCardHeader({std::move(title), std::move(caption), false});
  column->addWidget(_header);
  // The parameter `color` was moved from in the initializer list, so the bars must take `_color`.
  _bars = new AnalyticsSparkBars(std::move(values), _color, kBarsHeight, true);
  column->addWidget(_bars);
  column->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {}));
}

// ---- tab body ----

AnalyticsReportTabBody::AnalyticsReportTabBody(Props props, Preferences* preferences, QWidget* parent)
    : QWidget(parent),
      _props(std::move(props)),
      _state(new AnalyticsReportTabState(ReportLayoutPreferencesRepo(preferences), this)) {
  // A change before the build needs no handling: `applyLayout` would meet null widgets, and
  // `build` reads the current state anyway.
  connect(_state, &AnalyticsReportTabState::changed, this, [this] {
    if (_built) applyLayout();
  });
}

AnalyticsReportTabBody::~AnalyticsReportTabBody() = default;

bool AnalyticsReportTabBody::event(QEvent* e) {
  if (e->type() == QEvent::Polish && !_built) {
    // The flag is raised before `build` runs, so a second Polish event, even one arriving during
    // the build, cannot fill the column twice.
    _built = true;
    build();
  }
  return QWidget::event(e);
}

void AnalyticsReportTabBody::setProps(Props props) {
  // Compared before the move, which overwrites the old pointer. A prompt bar is tied to the
  // controller it was constructed with, so a new controller means retiring the bar and letting
  // `applyProps` make another.
  const bool newController = props.promptController != _props.promptController;
  _props = std::move(props);
  if (!_built) return;
  if (newController && _promptBar) {
    retire(_promptBar);
  }
  applyProps();
}

// Wires the lasting pieces to `_state`, whose `changed` signal leads back to `applyLayout`. The
// props given to them here are placeholders: `applyProps` at the end fills in the real ones.
void AnalyticsReportTabBody::build() {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kGap);

  auto* watch = new KvNarrowWatch(this);
  // Read before `applyProps`, so the first layout already knows whether the tab is narrow; later
  // flips redo only the layout and keep the cards.
  _narrow = watch->isNarrow();
  connect(watch, &KvNarrowWatch::narrowChanged, this, [this](bool narrow) {
    _narrow = narrow;
    applyLayout();
  });

  // The pieces that stay while the tab lives; the loading card, the banner and the prompt bar are
  // put in before them as they are needed.
  _customizeBar = new AnalyticsCustomizeBar({.editing = false,
                                             .onToggle = [this] { _state->toggleCustomizing(); },
                                             .onReset = [this] { _state->_resetLayout(); }},
                                            this);
  _tray = new AnalyticsHiddenCardsTray({.entries = {}, .onRestore = [this](Block b) { _state->_restore(b); }}, this);
  _grid = new AnalyticsReportFlowGrid({.cells = {},
                                       .editing = false,
                                       .compact = _narrow,
                                       .gap = kGap,
                                       .onMove = [this](Block dragged,
                                                        std::optional<Block> target) { _state->_move(dragged, target); },
                                       .onRemove = [this](Block b) { _state->_remove(b); }},
                                      this);
  _column->addWidget(_customizeBar);
  _column->addWidget(_tray);
  _column->addWidget(_grid);
  _column->addStretch(1);
  applyProps();
}

// Returns a dash when the data carries no valid time. Isolation keeps the parts of the time in
// order inside a right-to-left sentence. `applyProps` also compares this text with `_bannerTime`
// to tell whether the banner is out of date.
QString AnalyticsReportTabBody::bannerTimeText() const {
  const std::optional<PreciseDateTime>& at = _props.data.generatedAt();
  if (!at || !at->dateTime().isValid()) return QStringLiteral("—");
  return bidi_text::isolated(date_fmt::ymdHmLocal(at->dateTime()));
}

// Takes a piece out at once and deletes it later: it may be the one whose callback is running (the
// banner's retry can bring new flags before it returns).
template <typename Piece>
void AnalyticsReportTabBody::retire(QPointer<Piece>& piece) {
  if (!piece) return;
  _column->removeWidget(piece);
  piece->hide();
  piece->deleteLater();
  // Cleared now and not when the deletion takes place, so `applyProps` sees an empty slot and can
  // create the replacement in the same pass.
  piece = nullptr;
}

void AnalyticsReportTabBody::applyProps() {
  // Loading means no payload and no `unavailable` flag. With the flag set the banner and the
  // report pieces show even if there is no payload; with a payload and no flag the report shows
  // without a banner.
  const bool loading = !_props.data.hasAnyPayload() && !_props.unavailable;

  if (loading) {
    // A loading card's busy state is fixed at construction, so a flip of `showLoading` needs a new
    // card.
    if (_loading && _loading->isBusy() != _props.showLoading) retire(_loading);
    if (!_loading) {
      _loading = new AnalyticsLoadingStateCard(_props.showLoading, this);
      _column->insertWidget(0, _loading);
    }
    _loading->show();
  } else if (_loading) {
    retire(_loading);
  }

  const QString time = bannerTimeText();
  // The banner's time is fixed at construction, so a changed time retires it and the next block
  // makes a new one; with the same text the banner stays.
  if (_banner && (loading || !_props.unavailable || time != _bannerTime)) retire(_banner);
  if (!loading && _props.unavailable && !_banner) {
    _bannerTime = time;
    _banner = new AnalyticsUnavailableBanner(
        time,
        [this] {
          // Looked up at the tap, so the banner uses the callback of the latest props. The copy
          // matters because the call may lead to `setProps`, which overwrites `_props.onRetry`
          // while that very function is running.
          const std::function<void()> onRetry = _props.onRetry;
          if (onRetry) onRetry();
        },
        this);
    // Keeps the order banner, prompt bar, customize bar, tray, grid. On the first pass there is no
    // prompt bar yet, so the banner goes in at index 0 before the customize bar, and the prompt
    // bar then lands between them at index 1.
    _column->insertWidget(_column->indexOf(_promptBar ? static_cast<QWidget*>(_promptBar) : _customizeBar), _banner);
    _banner->show();
  }

  if (!_promptBar) {
    _promptBar = new AnalyticsAiPromptBar(
        _props.promptController,
        [this] {
          const std::function<void()> onSubmit = _props.onSubmitPrompt;
          if (onSubmit) onSubmit();
        },
        this);
    _column->insertWidget(_column->indexOf(_customizeBar), _promptBar);
  }
  _promptBar->setVisible(!loading);
  _customizeBar->setVisible(!loading);
  _grid->setVisible(!loading);

  // New data: every card is made afresh; the grid deletes the views it no longer shows.
  _views.clear();
  // Has to follow the clearing: `_cells` reuses any view still cached, so old cards would go on
  // showing the previous data.
  applyLayout();
}

// Pushes the current state into the customize bar, tray and grid. It leaves `_views` alone, so
// moving a card or switching edit mode does not by itself make the cards anew.
void AnalyticsReportTabBody::applyLayout() {
  const bool loading = !_props.data.hasAnyPayload() && !_props.unavailable;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool customizing = _state->customizing();

  _customizeBar->setProps({.editing = customizing,
                           .onToggle = [this] { _state->toggleCustomizing(); },
                           .onReset = [this] { _state->_resetLayout(); }});

  QList<AnalyticsHiddenCardEntry> entries;
  for (Block block : _state->hiddenInDisplayOrder()) entries.append({block, analyticsReportBlockTitle(l10n, block)});
  // Worked out before `entries` is moved into the tray's props, after which it could no longer be
  // tested for emptiness. The tray shows only in edit mode with at least one hidden card.
  const bool trayShown = !loading && customizing && !entries.isEmpty();
  _tray->setProps({.entries = std::move(entries), .onRestore = [this](Block b) { _state->_restore(b); }});
  _tray->setVisible(trayShown);

  _grid->setProps({.cells = loading ? QList<AnalyticsReportCellData>{} : _cells(l10n),
                   .editing = customizing,
                   .compact = _narrow,
                   .gap = kGap,
                   .onMove = [this](Block dragged, std::optional<Block> target) { _state->_move(dragged, target); },
                   .onRemove = [this](Block b) { _state->_remove(b); }});
}

QList<QWidget*> AnalyticsReportTabBody::shownPieces() const {
  QList<QWidget*> out;
  if (_column == nullptr) return out;
  for (int i = 0; i < _column->count(); ++i) {
    QWidget* w = _column->itemAt(i)->widget();
    // `isHidden` tells whether the piece itself was hidden, so the list also works while the tab
    // is off screen, where `isVisible` would be false throughout. Spacer items have no widget and
    // are skipped.
    if (w != nullptr && !w->isHidden()) out.append(w);
  }
  return out;
}

// Cards call this instead of holding the callback themselves, so a tap uses the latest props. The
// copy keeps the function alive if the call replaces `_props`.
void AnalyticsReportTabBody::openMetric(AnalyticsMetricKey key) {
  const std::function<void(AnalyticsMetricKey)> onOpen = _props.onOpenMetric;
  if (onOpen) onOpen(key);
}

QList<AnalyticsReportCellData> AnalyticsReportTabBody::_cells(const AppLocalizations& l10n) {
  QList<AnalyticsReportCellData> cells;
  for (Block block : _state->shownBlocks(_props.data)) {
    // Creates an empty entry for a block seen for the first time. As a `QPointer` it also reads
    // null once the grid has deleted the view, so a card that was removed is made again when its
    // block returns.
    QPointer<QWidget>& view = _views[int(block)];
    if (!view) {
      // Made inside the grid and polished there, so the card takes this window's theme and
      // language before the grid may move it into a cell of its own.
      view = cellView(l10n, block);
      if (view) view->ensurePolished();
    }
    cells.append({block, analyticsReportBlockSpan(block), view});
  }
  return cells;
}

// KPIs and top articles look the same in both forms, so they are settled first and the rest are
// split by `cellForm`. Each card gets `_grid` as its parent.
QWidget* AnalyticsReportTabBody::cellView(const AppLocalizations& l10n, AnalyticsReportBlock block) {
  const AnalyticsDashboardData& d = _props.data;
  switch (block) {
    case Block::kpis:
      return new AnalyticsKpiGrid(
          d, [this](AnalyticsMetricKey key) { openMetric(key); }, _grid);
    case Block::topArticles:
      return new AnalyticsTopArticlesCard(
          d.revenueByArticle(), [this] { openMetric(AnalyticsMetricKey::revenue); }, _grid);
    default:
      break;
  }
  return _props.cellForm == AnalyticsReportCellForm::spark ? sparkCellView(l10n, block) : plainCellView(l10n, block);
}

// Daily series become spark cards and rankings get ranked bars, both titled through
// `analyticsReportBlockTitle`. The lambdas may capture the catalogue by reference because
// `rankedOf` runs them before it returns and does not keep them.
QWidget* AnalyticsReportTabBody::sparkCellView(const AppLocalizations& l10n, AnalyticsReportBlock block) {
  const AnalyticsDashboardData& d = _props.data;
  const AnalyticsDashboardTheme& theme = AnalyticsDashboardTheme::of(this);
  const auto accent = [](AnalyticsMetricKey key) { return AnalyticsMetricAccent::of(key).solid; };
  switch (block) {
    case Block::revenueChart:
      return _sparkChartCard(analyticsReportBlockTitle(l10n, block), l10n.analytics_reportTabCaptionThousandSek(),
                             seriesOf(d.revenueDaily(), [](const AnalyticsRevenueDailyPoint& p) { return p.billed; }),
                             theme.warning);
    case Block::bookingsChart:
      return _sparkChartCard(analyticsReportBlockTitle(l10n, block), l10n.analytics_reportTabCaptionThirtyDays(),
                             seriesOf(d.bookingsDaily(), [](const AnalyticsDailyCountPoint& p) { return p.count; }),
                             theme.positive);
    case Block::newPatients:
      return _sparkChartCard(analyticsReportBlockTitle(l10n, block), l10n.analytics_reportTabCaptionThirtyDays(),
                             seriesOf(d.newPatientsDaily(), [](const AnalyticsDailyCountPoint& p) { return p.count; }),
                             accent(AnalyticsMetricKey::newPatients));
    case Block::payments:
      return _sparkChartCard(analyticsReportBlockTitle(l10n, block), l10n.analytics_reportTabCaptionThousandSek(),
                             seriesOf(d.paymentsDaily(), [](const AnalyticsDailyAmountPoint& p) { return p.amount; }),
                             accent(AnalyticsMetricKey::payments));
    case Block::caregivers:
      return new ReportRankedBarsCard(analyticsReportBlockTitle(l10n, block),
                                      l10n.analytics_reportTabCaptionLastThirtyDays(),
                                      rankedOf(d.bookingsByCaregiver(),
                                               [&l10n](const AnalyticsBookingCaregiverItem& item) {
                                                 return analytics_ranked::fromCaregiver(item, l10n.localeName());
                                               }),
                                      accent(AnalyticsMetricKey::bookingsByCaregiver), _grid);
    case Block::salesByUser:
      return new ReportRankedBarsCard(analyticsReportBlockTitle(l10n, block),
                                      l10n.analytics_reportTabCaptionSekThirtyDays(),
                                      rankedOf(d.salesByUser(),
                                               [&l10n](const AnalyticsSalesByUserItem& item) {
                                                 return analytics_ranked::fromSales(item, l10n.localeName());
                                               }),
                                      accent(AnalyticsMetricKey::sales), _grid);
    case Block::bookingStatus:
      return new ReportRankedBarsCard(analyticsReportBlockTitle(l10n, block), std::nullopt,
                                      rankedOf(d.bookingsByStatus(),
                                               [&l10n](const AnalyticsBookingStatusItem& item) {
                                                 // The bar item is put together here from the
                                                 // translated status, the count as the bar's value
                                                 // and the same count written compactly for the
                                                 // locale.
                                                 const auto count = double(item.count);
                                                 return AnalyticsRankedBarItem{
                                                     analyticsBookingStatusLabel(l10n, item.status), count,
                                                     number_fmt::compactNumberLabel(count, l10n.localeName())};
                                               }),
                                      accent(AnalyticsMetricKey::bookings30), _grid);
    case Block::claims:
      // Absent claims data becomes a default summary, so the card is still made and the cell is
      // not left without a view.
      return new AnalyticsClaimsListCard(d.claimsSummary().value_or(AnalyticsClaimsSummary{}), _grid);
    case Block::kpis:
    case Block::topArticles:
      break;
  }
  return nullptr;
}

QWidget* AnalyticsReportTabBody::plainCellView(const AppLocalizations& l10n, AnalyticsReportBlock block) {
  const AnalyticsDashboardData& d = _props.data;
  const auto accent = [](AnalyticsMetricKey key) { return AnalyticsMetricAccent::of(key).solid; };
  // Mind the order: this helper takes the values before the colour, while the card's constructor
  // takes the colour first. The block's title is filled in here, so callers give only the caption.
  const auto dailyBars = [&](QString caption, QList<double> values, QColor color) -> QWidget* {
    return new AnalyticsDailyBarsSurfaceCard(analyticsReportBlockTitle(l10n, block), std::move(caption),
                                             std::move(color), std::move(values), _grid);
  };
  switch (block) {
    case Block::revenueChart:
      return new AnalyticsRevenueDailyCard(d.revenueDaily(), _grid);
    case Block::bookingsChart:
      return dailyBars(l10n.analytics_reportTabCaptionThirtyDays(),
                       seriesOf(d.bookingsDaily(), [](const AnalyticsDailyCountPoint& p) { return p.count; }),
                       accent(AnalyticsMetricKey::bookings30));
    case Block::newPatients:
      return dailyBars(l10n.analytics_reportTabCaptionThirtyDays(),
                       seriesOf(d.newPatientsDaily(), [](const AnalyticsDailyCountPoint& p) { return p.count; }),
                       accent(AnalyticsMetricKey::newPatients));
    case Block::payments:
      return dailyBars(l10n.analytics_reportTabCaptionThousandSek(),
                       seriesOf(d.paymentsDaily(), [](const AnalyticsDailyAmountPoint& p) { return p.amount; }),
                       accent(AnalyticsMetricKey::payments));
    case Block::caregivers:
      return new AnalyticsBookingsByCaregiverCard(d.bookingsByCaregiver(), _grid);
    case Block::salesByUser:
      return new AnalyticsSalesByUserCard(
          d.salesByUser(), [this] { openMetric(AnalyticsMetricKey::sales); }, _grid);
    case Block::bookingStatus:
      return new AnalyticsBookingStatusCard(d.bookingsByStatus(), _grid);
    case Block::claims:
      return new AnalyticsClaimsSummaryCard(d.claimsSummary().value_or(AnalyticsClaimsSummary{}), _grid);
    case Block::kpis:
    case Block::topArticles:
      break;
  }
  return nullptr;
}

QWidget* AnalyticsReportTabBody::_sparkChartCard(const QString& title, const QString& caption, QList<double> values,
                                                 QColor color) {
  // Makes the grid the parent, which `_cells` relies on when it polishes the card there.
  return new AnalyticsReportSparkCard(title, caption, std::move(values), std::move(color), _grid);
}
