// A colour of the component kit: either one of the theme's tokens, looked up when the view paints
// (so that it follows a change of theme), or a fixed colour.
#pragma once

#include <QColor>
#include <variant>

#include "ui/theme/kv_tokens.h"

class QWidget;

class KvColor {
 public:
  // A token by its member: `&KvTokens::accent`.
  KvColor(QColor KvTokens::*token) : _value(token) {}  // NOLINT(google-explicit-constructor)
  KvColor(const QColor& fixed) : _value(fixed) {}       // NOLINT(google-explicit-constructor)
  KvColor(Qt::GlobalColor fixed) : _value(QColor(fixed)) {}  // NOLINT(google-explicit-constructor)

  QColor resolve(const KvTokens& tokens) const {
    if (const auto* token = std::get_if<QColor KvTokens::*>(&_value)) return tokens.**token;
    return std::get<QColor>(_value);
  }
  QColor resolve(const QWidget* context) const { return resolve(KvTokens::of(context)); }

  bool operator==(const KvColor&) const = default;

 private:
  std::variant<QColor KvTokens::*, QColor> _value;
};

// `color` with its alpha multiplied by `opacity`.
inline QColor kvWithOpacity(QColor color, double opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}
