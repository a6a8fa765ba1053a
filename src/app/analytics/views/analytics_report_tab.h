// The report tab of the analytics page: the clinic's 30-day report as cards in a flowing grid, the
// AI prompt bar above them and the editing of the card layout. While the cache has nothing yet the
// tab shows only the loading card; when the figures cannot be refreshed a banner says so above the
// last known ones. A card without data is left out of the grid and keeps its place in the order.
//
// The layout state (AnalyticsReportTabState) is made with the tab and reads the stored layout at
// once; the page makes a new tab body whenever the tab is shown again. The tab takes its actions as
// plain callbacks; the page keeps the data, the flags and the prompt text.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_metric_key.h"
#include "analytics/analytics_report_block.h"
#include "analytics/views/analytics_report_layout.h"
#include "analytics/views/analytics_report_states.h"

class AnalyticsCardHeader;
class AnalyticsCustomizeBar;
class AnalyticsHiddenCardsTray;
class AnalyticsReportTabState;
class AnalyticsSparkBars;
class AppLocalizations;
class KvTextController;
class Preferences;
class QVBoxLayout;

// The title of a card in the interface language, as the hidden-cards tray lists it.
QString analyticsReportBlockTitle(const AppLocalizations& l10n, AnalyticsReportBlock block);

// A daily series on a surface card: the header (title and caption) over spark bars 110 px high,
// shaded from faint at the left to full at the right, in the card's colour.
class AnalyticsReportSparkCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarsHeight = 110;

  AnalyticsReportSparkCard(QString title, QString caption, QList<double> values, QColor color,
                           QWidget* parent = nullptr);

  const QColor& color() const { return _color; }
  AnalyticsCardHeader* header() const { return _header; }
  AnalyticsSparkBars* bars() const { return _bars; }

 private:
  QColor _color;
  AnalyticsCardHeader* _header;
  AnalyticsSparkBars* _bars;
};

// How the grid's cards are drawn: the report tab uses the spark form (spark bars and ranked bars
// under a header); the plain form shows the full report cards (daily revenue with its figures,
// daily bars, the claims split bar).
enum class AnalyticsReportCellForm { spark, plain };

class AnalyticsReportTabBody : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 20;

  struct Props {
    AnalyticsDashboardData data;
    // The refresh controller's loading rule: whether the loading card shows its spinner.
    bool showLoading = false;
    // The last refresh found no cache to update: the banner shows over the last known figures.
    bool unavailable = false;
    // The page's prompt text, shared with the saved-reports tab; not owned.
    KvTextController* promptController = nullptr;
    std::function<void()> onSubmitPrompt;
    std::function<void()> onRetry;
    std::function<void(AnalyticsMetricKey)> onOpenMetric;
    AnalyticsReportCellForm cellForm = AnalyticsReportCellForm::spark;
  };

  // A null store means the device's preferences store.
  explicit AnalyticsReportTabBody(Props props, Preferences* preferences = nullptr, QWidget* parent = nullptr);
  ~AnalyticsReportTabBody() override;

  // New data or flags; the layout state, editing and the prompt bar stay.
  void setProps(Props props);
  const Props& props() const { return _props; }

  AnalyticsReportTabState* state() const { return _state; }

  // The pieces, made when the tab is first polished; a piece that is not shown is hidden or null.
  AnalyticsLoadingStateCard* loadingCard() const { return _loading; }
  AnalyticsUnavailableBanner* banner() const { return _banner; }
  AnalyticsAiPromptBar* promptBar() const { return _promptBar; }
  AnalyticsCustomizeBar* customizeBar() const { return _customizeBar; }
  AnalyticsHiddenCardsTray* tray() const { return _tray; }
  AnalyticsReportFlowGrid* grid() const { return _grid; }
  // The pieces shown, top to bottom.
  QList<QWidget*> shownPieces() const;
  // The generation time of the figures as the banner shows it: local year-month-day hours:minutes,
  // "—" without one.
  QString bannerTimeText() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void build();
  void applyProps();
  void applyLayout();
  QList<AnalyticsReportCellData> _cells(const AppLocalizations& l10n);
  QWidget* cellView(const AppLocalizations& l10n, AnalyticsReportBlock block);
  QWidget* sparkCellView(const AppLocalizations& l10n, AnalyticsReportBlock block);
  QWidget* plainCellView(const AppLocalizations& l10n, AnalyticsReportBlock block);
  QWidget* _sparkChartCard(const QString& title, const QString& caption, QList<double> values, QColor color);
  void openMetric(AnalyticsMetricKey key);
  template <typename Piece>
  void retire(QPointer<Piece>& piece);

  Props _props;
  AnalyticsReportTabState* _state;
  bool _built = false;
  bool _narrow = false;
  QVBoxLayout* _column = nullptr;
  QPointer<AnalyticsLoadingStateCard> _loading;
  QPointer<AnalyticsUnavailableBanner> _banner;
  QString _bannerTime;
  QPointer<AnalyticsAiPromptBar> _promptBar;
  AnalyticsCustomizeBar* _customizeBar = nullptr;
  AnalyticsHiddenCardsTray* _tray = nullptr;
  AnalyticsReportFlowGrid* _grid = nullptr;
  // The card views of the current data, reused while only the layout changes.
  QHash<int, QPointer<QWidget>> _views;
};
