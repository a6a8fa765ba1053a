// The key-figure block of the report: ten cards for the last 30 days (patients, bookings,
// cancellations, invoicing, approved claims), each with its figure, its change against the previous
// 30 days where it has one, and spark bars of the metric's daily series. A tap on a card opens the
// metric's drill-down through the grid's callback.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_metric_key.h"

class AnalyticsSparkBars;
class AppLocalizations;
class KvCard;

// One line of text in the text or the muted colour, cut with an ellipsis at the view's width.
class AnalyticsElidedLine : public QWidget {
 public:
  // With `maxLines` above 1 the text wraps at word boundaries onto that many lines, the last one
  // with the ellipsis, and the view is as tall as those lines.
  AnalyticsElidedLine(QString text, QFont font, bool muted, QWidget* parent = nullptr, int maxLines = 1);
  QSize sizeHint() const override;
  // The lines shown at `width`.
  QStringList linesFor(int width) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  bool _muted;
  int _maxLines;
};

struct AnalyticsKpiCardData {
  QString label;
  QString value;  // "—" when the figure is absent
  QString icon;   // a rounded icon by name, such as "people_alt_rounded"
  AnalyticsMetricKey key = AnalyticsMetricKey::patients;
  std::optional<double> trendPercent;

  bool operator==(const AnalyticsKpiCardData&) const = default;
};

// The ten cards, `patients` to `claims` in key order. Without an overview the first nine show "—"
// and no trend; without a claims summary the claims card shows "—". Bookings, billed and collected
// carry the change against the previous period in per cent when both figures are not 0.
QList<AnalyticsKpiCardData> buildAnalyticsKpiCards(const AnalyticsDashboardData& data, const AppLocalizations& l10n);

// The ligature name of a rounded icon name ("people_alt_rounded" -> "group").
QString analyticsIconGlyphName(const QString& icon);

// The change in per cent: an arrow and the figure with one decimal, sage with "+" above 0,
// terracotta otherwise (0, below 0, not a number).
class AnalyticsTrendBadge : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kRising = 0xFF7A8C6A;
  static constexpr QRgb kFalling = 0xFFC8533A;
  static constexpr double kTextSize = 12;
  static constexpr double kArrowSize = 14;

  explicit AnalyticsTrendBadge(double percent, QWidget* parent = nullptr);

  double percent() const { return _percent; }
  QString text() const;
  QColor color() const;
  // "trending_up" or "trending_down".
  QString arrow() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;
  double _percent;
};

// One key-figure card on a KvCard: the icon in a tinted square, the label and the trend badge
// (only for a trend that is present and not 0), the figure, and 44 px of spark bars of the series
// (an empty 44 px space when the series is empty).
class KpiCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSparkHeight = 44;
  static constexpr int kIconBox = 32;
  static constexpr double kValueSize = 26;

  KpiCard(AnalyticsKpiCardData data, QList<double> series, std::function<void()> onTap, QWidget* parent = nullptr);

  const AnalyticsKpiCardData& data() const { return _data; }
  AnalyticsTrendBadge* badge() const { return _badge; }
  // None when the series is empty.
  AnalyticsSparkBars* sparkBars() const { return _spark; }
  // The spark bars, or the empty space in their place.
  QWidget* sparkSlot() const { return _sparkSlot; }
  KvCard* card() const { return _card; }

 private:
  AnalyticsKpiCardData _data;
  KvCard* _card = nullptr;
  AnalyticsTrendBadge* _badge = nullptr;
  AnalyticsSparkBars* _spark = nullptr;
  QWidget* _sparkSlot = nullptr;
};

// The cards of buildAnalyticsKpiCards in reading order, four columns (two in a narrow window),
// 20 px apart both ways; each card's spark bars show its metric's daily series. A tap on a card
// calls onOpenMetric with the card's key. The cards are made when the grid is first polished,
// inside the catalogue of its window.
class AnalyticsKpiGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 20;

  AnalyticsKpiGrid(AnalyticsDashboardData data, std::function<void(AnalyticsMetricKey)> onOpenMetric,
                   QWidget* parent = nullptr);

  QList<KpiCard*> cards() const { return _cards; }
  int columns() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildCards();
  void layoutCards();
  int rowHeight() const;

  AnalyticsDashboardData _data;
  std::function<void(AnalyticsMetricKey)> _onOpenMetric;
  QList<KpiCard*> _cards;
  bool _narrow = false;
};
