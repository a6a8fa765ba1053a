#include "ui/settings_kit/settings_helper.h"

#include <QVBoxLayout>

#include "ui/kv/kv_label.h"

namespace {

KvLabel::Props labelProps(const QString& text) {
  return {.text = text, .fontSize = SettingsHelper::kFontSize, .color = &KvTokens::mutedText, .maxLines = 12,
          .lineHeight = 1.4};
}

}  // namespace

SettingsHelper::SettingsHelper(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(_props.padding);
  _label = new KvLabel(labelProps(_props.text), this);
  // Only the slant is set here: the rest of the font still comes from the surroundings.
  QFont italic;
  italic.setItalic(true);
  _label->setFont(italic);
  column->addWidget(_label);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SettingsHelper::setProps(Props props) {
  _props = std::move(props);
  layout()->setContentsMargins(_props.padding);
  _label->setProps(labelProps(_props.text));
}
