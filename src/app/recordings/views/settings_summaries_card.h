// The settings screen's card "03" in which the user chooses the language summaries are written
// in: one language field (its empty choice is the device's language) and a note below it. The
// card only shows what the screen gives and reports the user's choice; the screen stores it.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/settings_kit/settings_language_field.h"

class KvLabel;
class SettingsCard;

class SettingsSummariesCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr QLatin1String kFieldId{"summaryLang"};

  struct Props {
    std::optional<QString> selectedLanguage;  // the stored tag; none when not set
    QString deviceLanguage;                   // the device's tag, shown in the empty choice
    QList<SettingsLanguage> languages;
    std::optional<QString> openFieldId;       // the screen's open language field
    std::function<void(const QString& fieldId)> onToggleField;
    std::function<void()> onCloseField;
    std::function<void(const std::optional<QString>& tag)> onSelect;
  };

  explicit SettingsSummariesCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  SettingsLanguageField* languageField() const { return _field; }
  KvLabel* note() const { return _note; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  SettingsLanguageField::Props fieldProps() const;

  Props _props;
  SettingsCard* _card;
  SettingsLanguageField* _field = nullptr;
  KvLabel* _note = nullptr;
};
