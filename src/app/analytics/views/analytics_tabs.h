// The analytics page's tab control and the view of the chosen tab. The switcher gets one view
// factory per tab from its owner and makes a new view at each change of tab, so a tab that is
// left and shown again starts from a fresh state (its focus, its layout editing); the views
// cross-fade over 180 ms. A tap on the selected segment reports its tab again.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "analytics/analytics_dashboard_tab.h"

class QGraphicsOpacityEffect;
class QGridLayout;

// One segment of the control.
class AnalyticsSegmentButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kTransitionMs = 180;
  static constexpr double kRadius = 9;
  // The selected segment's tints of the light accent, the same in both brightnesses.
  static constexpr QRgb kSelectedFill = 0x1AC8533A;
  static constexpr QRgb kSelectedBorder = 0x4DC8533A;

  struct Props {
    QString label;
    bool selected = false;
    std::function<void()> onTap;
  };

  explicit AnalyticsSegmentButton(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  // The colours drawn now, while a change of selection animates.
  QColor fillColor() const;
  QColor borderColor() const;
  QColor textColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  double _selectedness = 0;  // 0 plain, 1 selected
  QVariantAnimation _transition;
};

// Three segments of equal width on a rounded bar: Report, My reports, Compliance.
class AnalyticsSegmentedControl : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    AnalyticsDashboardTab selected = AnalyticsDashboardTab::report;
    std::function<void(AnalyticsDashboardTab)> onChanged;
  };

  explicit AnalyticsSegmentedControl(Props props, QWidget* parent = nullptr);
  void setProps(Props props);

  AnalyticsSegmentButton* segment(AnalyticsDashboardTab tab) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyProps();

  Props _props;
  QList<AnalyticsSegmentButton*> _segments;  // in the order of the tabs
};

// Makes the view of one tab; the switcher takes ownership.
using AnalyticsTabViewFactory = std::function<QWidget*()>;

struct AnalyticsTabViews {
  AnalyticsTabViewFactory report;
  AnalyticsTabViewFactory myReports;
  AnalyticsTabViewFactory compliance;
};

// The view of the current tab, replaced by a new one (cross-faded) when the tab changes.
class AnalyticsTabSwitcher : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTransitionMs = 180;

  AnalyticsTabSwitcher(AnalyticsDashboardTab tab, AnalyticsTabViews views, QWidget* parent = nullptr);
  ~AnalyticsTabSwitcher() override;

  AnalyticsDashboardTab tab() const { return _tab; }
  // Shows `tab`: the same tab keeps its view; another one gets a new view.
  void setTab(AnalyticsDashboardTab tab);

  QWidget* currentView() const { return _current; }
  // The view fading out, until the cross-fade ends.
  QWidget* outgoingView() const { return _outgoing; }
  const QVariantAnimation& transition() const { return _transition; }

 private:
  QWidget* make(AnalyticsDashboardTab tab);
  void finishTransition();
  void setProgress(double value);

  AnalyticsDashboardTab _tab;
  AnalyticsTabViews _views;
  QGridLayout* _stack;
  QPointer<QWidget> _current;
  QPointer<QWidget> _outgoing;
  QPointer<QGraphicsOpacityEffect> _fadeIn;
  QPointer<QGraphicsOpacityEffect> _fadeOut;
  QVariantAnimation _transition;
};

// The body of the compact layout: the segmented control over the switcher in a list that can
// always be dragged and bounces at its ends, so that a pull to refresh can start from any state.
class AnalyticsDashboardTabs : public QScrollArea {
  Q_OBJECT
 public:
  struct Props {
    AnalyticsDashboardTab selected = AnalyticsDashboardTab::report;
    std::function<void(AnalyticsDashboardTab)> onTabChanged;
    AnalyticsTabViews views;
  };

  explicit AnalyticsDashboardTabs(Props props, QWidget* parent = nullptr);
  // Selects `tab` in the control and the switcher.
  void setSelected(AnalyticsDashboardTab tab);

  AnalyticsSegmentedControl* segmentedControl() const { return _control; }
  AnalyticsTabSwitcher* switcher() const { return _switcher; }

 private:
  std::function<void(AnalyticsDashboardTab)> _onTabChanged;
  AnalyticsSegmentedControl* _control;
  AnalyticsTabSwitcher* _switcher;
};
