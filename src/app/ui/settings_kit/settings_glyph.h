// One glyph of the icon font as a small view of the settings kit, in a colour of the theme where
// it is shown (so it follows a change of theme), mirrored from right to left where the glyph is.
#pragma once

#include <QWidget>

#include "ui/kv/kv_color.h"
#include "ui/theme/material_symbols.h"

class SettingsGlyph : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    SymbolIcon icon;                       // nothing is drawn for a null icon
    KvColor color = &KvTokens::mutedText;
    int size = 20;
    double turns = 0;                      // rotation, in whole turns (0.5 points it the other way)
  };

  explicit SettingsGlyph(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  QSize sizeHint() const override { return {_props.size, _props.size}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
};
