// The small read-only views of the Forms tab: the strip of the four form languages, the pill of a
// question's type, a captioned value box, the dashed "add" button and the two-column layout of the
// Setup tab. None keeps state or changes data: each draws what it is given and reports taps through
// the callbacks it is handed. Colours come from the design tokens of the window they are built in.
// The texts are English whatever the interface language.
#pragma once

#include <QColor>
#include <QString>
#include <QAbstractButton>
#include <QWidget>
#include <QPainterPath>
#include <functional>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"

class QPainter;
class QBoxLayout;

// Four pills in the order sv, en, uk, ar; the selected one is highlighted, enabled or not. A tap
// selects that language.
class FormsLangStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 6;

  FormsLangStrip(const QString& selected, const OrderedMap<bool>& enabledLangs,
                 std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

  // The pill of each code, in strip order.
  const QList<QWidget*>& pills() const { return _pills; }
  // Whether the pill of `code` is drawn as the selected one, and whether its text is muted.
  static bool pillSelected(const QWidget* pill);
  static bool pillMuted(const QWidget* pill);

 private:
  QList<QWidget*> _pills;
};

// An icon and the type's name ("Short text", "Long text", "Single choice", "Multiple choice").
class FormsTypePill : public QWidget {
  Q_OBJECT
 public:
  explicit FormsTypePill(const HealthQuestion& question, QWidget* parent = nullptr);
  static QString typeName(HFQType type);
  const QString& text() const { return _text; }

 private:
  QString _text;
};

// A rounded box with an icon, the caption as an eyebrow and the value on one line.
class FormsFieldDisplay : public QWidget {
  Q_OBJECT
 public:
  FormsFieldDisplay(const QString& icon, const QString& caption, const QString& value, QWidget* parent = nullptr);
  const QString& value() const { return _value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _value;
};

// The dashed outline of the "add" button: a 1.5 px stroke along a rounded rectangle of radius 14
// inset by half the stroke, each contour drawn as 6 px dashes starting every 12 px from its start.
class FormsDashedRRectPainter {
 public:
  static constexpr double kStroke = 1.5;
  static constexpr double kRadius = 14;
  static constexpr double kDash = 6;
  static constexpr double kPeriod = 12;

  explicit FormsDashedRRectPainter(QColor color) : _color(std::move(color)) {}

  QPainterPath contour(const QSizeF& size) const;
  // The dashes along the contour: [start, end) lengths from the contour's start.
  static QList<QPair<double, double>> dashes(double length);
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const FormsDashedRRectPainter& old) const { return old._color != _color; }
  const QColor& color() const { return _color; }

 private:
  QColor _color;
};

// Full width; the icon and label centred in the accent colour; the raised surface under the
// pointer; the dashed outline over it. A button: Tab reaches it, the pointer, Space, Return and
// Enter press it.
class FormsDashedButton : public QAbstractButton {
  Q_OBJECT
 public:
  FormsDashedButton(const QString& icon, const QString& label, std::function<void()> onPressed,
                    QWidget* parent = nullptr);
  const QString& label() const { return _label; }
  bool isHovered() const { return _hovered; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString _label;
  std::function<void()> _onPressed;
  bool _hovered = false;
};

// Two cards side by side with equal widths, 20 px apart and aligned at the top, while the width is
// at least the breakpoint; below it stacked, 20 px apart, at the full width.
class FormsTwoColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBreakpoint = 720;
  static constexpr int kGap = 20;

  // Takes ownership of both.
  FormsTwoColumn(QWidget* left, QWidget* right, int breakpoint = kBreakpoint, QWidget* parent = nullptr);

  bool isSideBySide() const { return _sideBySide; }
  static bool sideBySideAt(int width, int breakpoint = kBreakpoint) { return width >= breakpoint; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QWidget* _left;
  QWidget* _right;
  int _breakpoint;
  bool _sideBySide = true;
};
