// The cards under the key figures of the clinic report: daily revenue with its totals, the top
// articles, booking status, bookings and sales per practitioner, and the insurance claims sent to
// Försäkringskassan as a list and as a split bar. Each card takes its list or summary as the
// dashboard record holds it. A card makes its content when it is first polished, inside the
// catalogue of its window.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "analytics/analytics_metric_details.h"
#include "analytics/analytics_records.h"

class AnalyticsCardHeader;
class AnalyticsDailyBars;
class AnalyticsRankedBars;
class AnalyticsSurfaceCard;
class AppLocalizations;
class KvCard;

// One part of the claims breakdown.
struct AnalyticsClaimsSegment {
  QString label;
  qint64 count = 0;
  QColor color;

  bool operator==(const AnalyticsClaimsSegment&) const = default;
};

// Sent, Approved, Pending (sent − approved − rejected, at least 0) and Rejected, in that order.
QList<AnalyticsClaimsSegment> analyticsClaimsSegments(const AppLocalizations& l10n,
                                                      const AnalyticsClaimsSummary& summary);

// The label of a booking status: CONFIRMED, TENTATIVE and CANCELLED in the catalogue's language,
// any other status as it is.
QString analyticsBookingStatusLabel(const AppLocalizations& l10n, const QString& status);

// A view whose content reads the catalogue of its window: made once, when first polished.
class AnalyticsLocalizedCard : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  bool event(QEvent* event) override;
  virtual void build(const AppLocalizations& l10n) = 0;

 private:
  bool _built = false;
};

// Daily revenue: the daily bars of the billed amounts, a dashed rule and three figures of equal
// width (the total, the average per day and the largest day, which starts from 0).
class AnalyticsRevenueDailyCard : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  static constexpr QRgb kColor = 0xFFC8533A;

  // A figure: its label in capitals, small and muted, over the value, extra bold.
  class Stat : public QWidget {
   public:
    Stat(QString label, QString value, QWidget* parent = nullptr);
    const QString& label() const { return _label; }
    const QString& value() const { return _value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    QFont labelFont() const;
    QFont valueFont() const;
    QString _label;
    QString _value;
  };

  explicit AnalyticsRevenueDailyCard(std::vector<AnalyticsRevenueDailyPoint> points, QWidget* parent = nullptr);

  // Made when the card is first polished.
  AnalyticsDailyBars* bars() const { return _bars; }
  QList<Stat*> stats() const { return _stats; }

 protected:
  void build(const AppLocalizations& l10n) override;

 private:
  std::vector<AnalyticsRevenueDailyPoint> _points;
  AnalyticsDailyBars* _bars = nullptr;
  QList<Stat*> _stats;
};

// A ranking under a header on a surface card; with a tap action the whole card is tappable and the
// header shows a chevron.
class AnalyticsRankedCard : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  AnalyticsCardHeader* header() const { return _header; }
  AnalyticsRankedBars* rankedBars() const { return _bars; }
  AnalyticsSurfaceCard* surface() const { return _surface; }

 protected:
  struct Content {
    QString title;
    std::optional<QString> subtitle;
    QList<AnalyticsRankedBarItem> items;
  };

  AnalyticsRankedCard(QColor color, std::function<void()> onTap, QWidget* parent);
  void build(const AppLocalizations& l10n) override;
  virtual Content content(const AppLocalizations& l10n) const = 0;

 private:
  QColor _color;
  std::function<void()> _onTap;
  AnalyticsCardHeader* _header = nullptr;
  AnalyticsRankedBars* _bars = nullptr;
  AnalyticsSurfaceCard* _surface = nullptr;
};

// Revenue per article: labelled by the article (its price code when it has no label), each bar the
// amount excluding VAT. A tap opens the revenue drill-down.
class AnalyticsTopArticlesCard : public AnalyticsRankedCard {
  Q_OBJECT
 public:
  AnalyticsTopArticlesCard(std::vector<AnalyticsRevenueArticleItem> items, std::function<void()> onTap,
                           QWidget* parent = nullptr);

 protected:
  Content content(const AppLocalizations& l10n) const override;

 private:
  std::vector<AnalyticsRevenueArticleItem> _items;
};

class AnalyticsBookingStatusCard : public AnalyticsRankedCard {
  Q_OBJECT
 public:
  explicit AnalyticsBookingStatusCard(std::vector<AnalyticsBookingStatusItem> items, QWidget* parent = nullptr);

 protected:
  Content content(const AppLocalizations& l10n) const override;

 private:
  std::vector<AnalyticsBookingStatusItem> _items;
};

class AnalyticsBookingsByCaregiverCard : public AnalyticsRankedCard {
  Q_OBJECT
 public:
  explicit AnalyticsBookingsByCaregiverCard(std::vector<AnalyticsBookingCaregiverItem> items,
                                            QWidget* parent = nullptr);

 protected:
  Content content(const AppLocalizations& l10n) const override;

 private:
  std::vector<AnalyticsBookingCaregiverItem> _items;
};

// Sales per practitioner; a tap opens the sales drill-down.
class AnalyticsSalesByUserCard : public AnalyticsRankedCard {
  Q_OBJECT
 public:
  AnalyticsSalesByUserCard(std::vector<AnalyticsSalesByUserItem> items, std::function<void()> onTap,
                           QWidget* parent = nullptr);

 protected:
  Content content(const AppLocalizations& l10n) const override;

 private:
  std::vector<AnalyticsSalesByUserItem> _items;
};

// One segment as a row: a small square in its colour, the label (one line, cut with an ellipsis)
// and the count in the compact form. The list card writes the label in the text colour and the
// count in the monospaced style, muted; the legend the label muted and the count bold.
class AnalyticsClaimsRow : public QWidget {
  Q_OBJECT
 public:
  enum class Style { list, legend };
  static constexpr int kSquare = 10;

  AnalyticsClaimsRow(AnalyticsClaimsSegment segment, Style style, QWidget* parent = nullptr);

  const AnalyticsClaimsSegment& segment() const { return _segment; }
  QString countText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;
  QFont countFont() const;
  AnalyticsClaimsSegment _segment;
  Style _style;
};

// The claims as rows on a kit card.
class AnalyticsClaimsListCard : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  explicit AnalyticsClaimsListCard(AnalyticsClaimsSummary summary, QWidget* parent = nullptr);

  QList<AnalyticsClaimsRow*> rows() const { return _rows; }
  KvCard* card() const { return _card; }

 protected:
  void build(const AppLocalizations& l10n) override;

 private:
  AnalyticsClaimsSummary _summary;
  QList<AnalyticsClaimsRow*> _rows;
  KvCard* _card = nullptr;
};

// A 10 px bar with rounded ends on a raised-surface track, split into one part per segment above
// 0, each as wide as its share of the sum of all counts; an empty track when the sum is 0.
class AnalyticsClaimsSplitBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 10;

  explicit AnalyticsClaimsSplitBar(QList<AnalyticsClaimsSegment> segments, QWidget* parent = nullptr);

  struct Part {
    QRectF rect;
    QColor color;
  };
  // The parts from the start of the bar, left to right (right to left in a right-to-left layout).
  QList<Part> parts() const;

  QSize sizeHint() const override { return {200, kHeight}; }
  QSize minimumSizeHint() const override { return {0, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<AnalyticsClaimsSegment> _segments;
};

// The claims as a split bar over a legend in two columns.
class AnalyticsClaimsSummaryCard : public AnalyticsLocalizedCard {
  Q_OBJECT
 public:
  explicit AnalyticsClaimsSummaryCard(AnalyticsClaimsSummary summary, QWidget* parent = nullptr);

  AnalyticsClaimsSplitBar* bar() const { return _bar; }
  QList<AnalyticsClaimsRow*> legend() const { return _legend; }

 protected:
  void build(const AppLocalizations& l10n) override;

 private:
  AnalyticsClaimsSummary _summary;
  AnalyticsClaimsSplitBar* _bar = nullptr;
  QList<AnalyticsClaimsRow*> _legend;
};
