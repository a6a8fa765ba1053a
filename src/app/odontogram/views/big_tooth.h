// One large tooth of the quadrant view: its FDI number on the outer edge of the chart (above an
// upper tooth, below a lower one) and the painted box. A click anywhere on it taps the tooth; for
// assistive technology it is a button named by `accessibilityLabel`.
//
// The widget is a little larger than the tooth: `kRingMargin` on every side leaves room for the
// selection ring, which lies outside the box.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <functional>
#include <optional>

#include "odontogram/finding.h"
#include "odontogram/views/big_tooth_painter.h"

class AppLocalizations;

class BigTooth : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kRingMargin = 4;
  static constexpr int kLabelGap = 4;

  struct Props {
    int fdi = 11;
    QList<Finding> stored;  // newest first
    QList<Finding> drafts;  // newest first
    bool selected = false;
    int width = 58;
    int height = 96;
    std::function<void()> onTap;
  };

  explicit BigTooth(Props props, QWidget* parent = nullptr);

  void setProps(Props props);
  const Props& props() const { return _props; }
  const std::optional<BigToothPainter>& painter() const { return _painter; }

  // "Tooth 16, upper right first molar, caries MO, drafts: watch"; English in every language.
  static QString accessibilityLabel(const AppLocalizations& l10n, int fdi, const QList<Finding>& stored,
                                    const QList<Finding>& drafts);

  // The box of the tooth inside the widget.
  QRect toothRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void changeEvent(QEvent* event) override;

 private:
  // Resolves the painter anew; asks for a repaint when it draws differently, unless painting now.
  void _rebuild(bool repaintIfChanged = true);
  int _labelHeight() const;
  QFont _labelFont() const;

  Props _props;
  std::optional<BigToothPainter> _painter;
};
