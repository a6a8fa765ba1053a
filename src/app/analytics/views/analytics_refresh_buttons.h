// The refresh controls of the analytics page: the square button and the top bar of the compact
// layout, and the labelled button of the desktop page header. They show what they are given and
// call back; the owner's refresh controller owns the spin animation, whose value runs from 0 to 1
// per turn of the icon. While busy, or without a callback, a button takes no taps.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "ui/theme/material_symbols.h"

class QPainter;

// The square refresh button of the compact top bar.
class AnalyticsRefreshButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 42;
  static constexpr double kRadius = 12;
  static constexpr SymbolIcon kRefreshIcon{0xE5D5};

  struct Props {
    bool busy = false;
    std::function<void()> onRefresh;  // none: the button takes no taps
    QVariantAnimation* spin = nullptr;
  };

  explicit AnalyticsRefreshButton(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  // The icon's turn in degrees, from the spin animation.
  double iconAngle() const;

  QSize sizeHint() const override { return {kSide, kSide}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyProps();

  Props _props;
  QPointer<QVariantAnimation> _watched;
  QMetaObject::Connection _spinConnection;
};

// The labelled refresh button of the desktop page header, in the design tokens' colours.
class AnalyticsDesktopRefreshButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;

  struct Props {
    bool busy = false;
    QVariantAnimation* spin = nullptr;
    QString label;
    std::function<void()> onRefresh;
  };

  explicit AnalyticsDesktopRefreshButton(Props props, QWidget* parent = nullptr);
  void setProps(Props props);
  const Props& props() const { return _props; }

  double iconAngle() const;
  bool isHovered() const { return _hovered; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyProps();

  Props _props;
  bool _hovered = false;
  QPointer<QVariantAnimation> _watched;
  QMetaObject::Connection _spinConnection;
};

// The top of the compact layout: the eyebrow and title, the refresh button, and under them a
// progress line that is 3 px high while busy and collapses to 0 when the refresh ends.
class AnalyticsAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kProgressHeight = 3;
  static constexpr int kTransitionMs = 180;

  struct Props {
    bool busy = false;
    std::function<void()> onRefresh;  // none (signed out): the button takes no taps
    QVariantAnimation* spin = nullptr;
  };

  explicit AnalyticsAppBar(Props props, QWidget* parent = nullptr);
  void setProps(Props props);

  AnalyticsRefreshButton* refreshButton() const { return _button; }
  // The progress line's height now, while its change animates.
  double progressLineHeight() const { return _lineHeight; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setBusy(bool busy, bool animate);
  void placeButton();

  Props _props;
  AnalyticsRefreshButton* _button;
  double _lineHeight = 0;
  QVariantAnimation _lineTransition;
  QVariantAnimation _indeterminate;  // the moving stripe of the progress line
};
