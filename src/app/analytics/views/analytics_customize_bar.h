// The controls of report layout editing: the customize bar above the report grid, the tray of
// hidden cards and the pill both use. They show what they are given and report taps.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "analytics/analytics_report_block.h"
#include "ui/theme/material_symbols.h"

class QLabel;

// A rounded pill with an icon and a one-line label: primary (accent fill, white content) or plain
// (surface, line border, text colour).
class BarPill : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;

  struct Props {
    SymbolIcon icon;
    QString label;
    std::function<void()> onTap;
    bool primary = false;
  };

  explicit BarPill(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
};

// Viewing: a "Customize layout" pill at the end side. Editing: the hint, "Reset layout" and a
// primary "Done".
class AnalyticsCustomizeBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr SymbolIcon kCustomizeIcon{0xE99B};  // dashboard_customize
  static constexpr SymbolIcon kResetIcon{0xF053};      // restart_alt
  static constexpr SymbolIcon kDoneIcon{0xE5CA};       // check

  struct Props {
    bool editing = false;
    std::function<void()> onToggle;
    std::function<void()> onReset;
  };

  explicit AnalyticsCustomizeBar(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  // The pills shown, in reading order.
  QList<BarPill*> pills() const { return _pills; }
  QLabel* hint() const { return _hint; }

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void applyTexts();
  Props _props;
  QLabel* _hint = nullptr;
  QList<BarPill*> _pills;
};

// A hidden card as the tray lists it.
struct AnalyticsHiddenCardEntry {
  AnalyticsReportBlock block = AnalyticsReportBlock::kpis;
  QString title;
};

// The hidden cards while editing: the heading "Hidden cards" and one pill per card, in the given
// order, that shows the card again (onRestore(card)).
class AnalyticsHiddenCardsTray : public QWidget {
  Q_OBJECT
 public:
  static constexpr SymbolIcon kRestoreIcon{0xE145};  // add
  static constexpr int kPadding = 14;
  static constexpr int kPillSpacing = 8;

  struct Props {
    QList<AnalyticsHiddenCardEntry> entries;
    std::function<void(AnalyticsReportBlock block)> onRestore;
  };

  explicit AnalyticsHiddenCardsTray(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  QList<BarPill*> pills() const { return _pills; }
  QLabel* heading() const { return _heading; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  Props _props;
  QLabel* _heading = nullptr;
  QWidget* _pillBox = nullptr;
  QList<BarPill*> _pills;
};
