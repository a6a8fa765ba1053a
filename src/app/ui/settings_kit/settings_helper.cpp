#include "ui/settings_kit/settings_helper.h"

#include <QVBoxLayout>

#include "ui/kv/kv_label.h"

namespace {

KvLabel::Props labelProps(const QString& text) {
  return {.text = text, .fontSize = SettingsHelper::kFontSize, .color = &KvTokens::mutedText, .maxLines = 12,
          .lineHeight = 1.4, .italic = true};
}

}  // namespace

SettingsHelper::SettingsHelper(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(_props.padding);
  // The label draws with its own font (KvLabel::textFont): the slant is one of its properties.
  _label = kvWrapping(new KvLabel(labelProps(_props.text), this));
  column->addWidget(_label);
  // As tall as the label's lines at the width it is given: a fixed height would keep the height of
  // one line, and the layout would never ask for the height of the wrapped text.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SettingsHelper::setProps(Props props) {
  _props = std::move(props);
  layout()->setContentsMargins(_props.padding);
  _label->setProps(labelProps(_props.text));
}
