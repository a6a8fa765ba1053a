// A tappable settings row: the icon, a column with the caption above the one-line value (ending in
// an ellipsis), and a chevron pointing to the end of the line. A tap calls the tap callback. The row
// is a button: the pointer, Space, Return and Enter press it.
#pragma once

#include <QString>
#include <QAbstractButton>
#include <functional>

#include "ui/theme/material_symbols.h"

class KvLabel;
class SettingsGlyph;

class FieldRow : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr SymbolIcon kChevron{0xE5CC, true};  // chevron_right

  struct Props {
    SymbolIcon icon;
    QString caption;
    QString value;
    std::function<void()> onTap;  // none: the row ignores taps
  };

  explicit FieldRow(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  bool isHighlighted() const;
  KvLabel* captionView() const { return _caption; }
  KvLabel* valueView() const { return _value; }
  SettingsGlyph* chevron() const { return _chevron; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void applyProps();
  void tap();

  Props _props;
  SettingsGlyph* _icon;
  KvLabel* _caption;
  KvLabel* _value;
  SettingsGlyph* _chevron;
  bool _hovered = false;
  bool _keyboardFocus = false;
};
