// The settings card "05" of the clinic's health declaration form: which template is the clinic's
// form (a dropdown of the user's templates), a button to create or edit forms in the builder, and
// one to preview the chosen form. The card keeps no state: the settings screen hands it the
// templates, the selection and the screen's one open dropdown field, and answers its callbacks
// by handing it new properties.
#pragma once

#include <QLatin1String>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "forms/health_form_template_selection.h"
#include "ui/kv/kv_label.h"
#include "ui/settings_kit/kv_field.h"
#include "ui/settings_kit/pill_button.h"

class SettingsCard;

// The dropdown of the card: one row per template (its id as value), or a single "None" row without
// a value when there are none. Open while the screen's open field is "customForm"; choosing a row
// first closes the field and then reports the row's template id (none for "None").
class CustomFormDropdown : public QWidget {
  Q_OBJECT
 public:
  using Field = KVField<std::optional<QString>>;
  static constexpr QLatin1String kFieldId{"customForm"};

  struct Props {
    HealthFormTemplates templates;
    std::optional<QString> selectedId;
    std::optional<QString> openFieldId;
    std::function<void(const QString& fieldId)> onToggleField;
    std::function<void()> onCloseField;
    std::function<void(const std::optional<QString>& templateId)> onSelect;
  };

  explicit CustomFormDropdown(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);
  Field* field() const { return _field; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  Field::Props fieldProps();

  Props _props;
  Field* _field;
};

class SettingsHealthFormsCard : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    HealthFormTemplates templates;
    std::optional<QString> selectedId;
    std::optional<QString> openFieldId;
    std::function<void(const QString& fieldId)> onToggleField;
    std::function<void()> onCloseField;
    std::function<void()> onCreateOrEdit;
    std::function<void()> onPreview;
    std::function<void(const std::optional<QString>& templateId)> onSelect;
  };

  explicit SettingsHealthFormsCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  KvLabel* countLabel() const { return _count; }
  CustomFormDropdown* dropdown() const { return _dropdown; }
  PillButton* createButton() const { return _create; }
  // None while there are no templates.
  PillButton* previewButton() const { return _preview; }
  // The "No custom forms yet." line; none while there are templates.
  KvLabel* emptyLine() const { return _empty; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  CustomFormDropdown::Props dropdownProps() const;

  Props _props;
  SettingsCard* _card;
  CustomFormDropdown* _dropdown;
  QPointer<KvLabel> _count;
  QPointer<PillButton> _create;
  QPointer<PillButton> _preview;
  QPointer<KvLabel> _empty;
};
