/*
 * Adapts a generic dropdown field to a list of languages. Each set of properties is stored in
 * _props and translated by fieldProps() into those of the inner field. The widget keeps no open or
 * selected state apart from _props: a tap leaves through the owner's callbacks, and its effect
 * shows once setProps brings new values.
 */
#include "ui/settings_kit/settings_language_field.h"

#include <QVBoxLayout>

SettingsLanguageField::SettingsLanguageField(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // fieldProps() reads _props, so the properties have to be stored before the field is built.
  _field = new Field(fieldProps(), this);
  column->addWidget(_field);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsLanguageField::setProps(Props props) {
  _props = std::move(props);
  _field->setProps(fieldProps());
}

QList<KVFieldItem<SettingsLanguageField::Tag>> SettingsLanguageField::itemsFor(const QString& emptyLabel,
                                                                                const QList<SettingsLanguage>& languages) {
  QList<KVFieldItem<Tag>> items{{.value = std::nullopt, .label = emptyLabel}};
  for (const SettingsLanguage& language : languages) {
    // The tag {"sv", "Swedish"} gives a row reading "Swedish — sv" whose value is "sv".
    items << KVFieldItem<Tag>{.value = language.tag, .label = language.name + QStringLiteral(" — ") + language.tag};
  }
  return items;
}

SettingsLanguageField::Field::Props SettingsLanguageField::fieldProps() {
  QList<KVFieldItem<Tag>> items = itemsFor(_props.emptyLabel, _props.languages);
  // The fallback is the first item, so itemsFor must keep the empty choice in front. The label is
  // taken here because `items` is moved away below.
  const QString valueText = KVFieldItem<Tag>::selectedOrFirst(items, _props.selectedTag).label;
  // The callbacks read the properties when they run, and copy what they call: the owner hands the
  // field new properties from inside them.
  return {
      .icon = _props.icon,
      .label = _props.label,
      .valueText = valueText,
      .open = _props.openFieldId.has_value() && *_props.openFieldId == _props.fieldId,
      .items = std::move(items),
      .selectedValue = _props.selectedTag,
      .onToggle =
          [this] {
            const std::function<void(const QString&)> toggle = _props.onToggleField;
            const QString fieldId = _props.fieldId;
            if (toggle) toggle(fieldId);
          },
      .onSelect =
          [this](const KVFieldItem<Tag>& item) {
            const std::function<void()> close = _props.onCloseField;
            const std::function<void(const Tag&)> changed = _props.onChanged;
            // Copied before close() runs, since new properties replace the item list that `item`
            // may refer into.
            const Tag tag = item.value;
            if (close) close();
            if (changed) changed(tag);
          },
      .onClose =
          [this] {
            const std::function<void()> close = _props.onCloseField;
            if (close) close();
          },
  };
}
