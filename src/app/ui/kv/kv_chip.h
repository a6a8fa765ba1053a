// A status chip: a pill tinted in the status colour with an icon and a short label. A pulsing chip
// fades to 30 % and back every 2 s while it is shown.
#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/kv/kv_color.h"
#include "ui/theme/material_symbols.h"

class KvStateChip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPulseMs = 2000;
  static constexpr double kPulseLow = 0.3;

  struct Props {
    QString label;
    SymbolIcon icon;
    KvColor color = &KvTokens::accent;
    bool pulsing = false;
  };

  explicit KvStateChip(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  // The opacity of the whole chip now.
  double opacity() const { return _opacity; }
  bool isPulseRunning() const { return _pulse.state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void syncPulse();

  Props _props;
  double _opacity = 1.0;
  QVariantAnimation _pulse;
};
