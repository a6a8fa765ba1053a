// The settings screen's card "07": the theme mode (follow the system, light or dark) and the
// language of the interface, as two dropdown fields over the process-wide theme-mode and locale
// services. The card keeps no state: the values live in the services' notifiers, which it follows,
// and the open field in the owner's open-field id. A choice closes the field and goes to the
// service's setter without waiting for it; the service stores it and tells its listeners.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "ui/settings_kit/kv_field.h"
#include "ui/theme/theme_mode_service.h"

class SettingsCard;

class SettingsAppearanceCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNumber = "07";
  static constexpr const char* kThemeFieldId = "themeMode";
  static constexpr const char* kLanguageFieldId = "appLanguage";

  using ThemeField = KVField<ThemeMode>;
  using LanguageField = KVField<QLocale>;

  struct Props {
    ValueNotifier<ThemeMode>* themeMode = nullptr;
    ValueNotifier<std::optional<QLocale>>* appLocale = nullptr;  // none: the device's language is followed
    std::optional<QString> openFieldId;
    std::function<void(const QString& fieldId)> onToggleField;
    std::function<void()> onCloseField;
    std::function<Task<void>(ThemeMode mode)> setThemeMode;
    std::function<Task<void>(std::optional<QLocale> locale)> setLocale;
  };

  explicit SettingsAppearanceCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  ThemeField* themeField() const { return _themeField; }
  LanguageField* languageField() const { return _languageField; }
  // The locale the language field shows: the chosen one, else the one the interface shows now.
  QLocale shownLocale() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void _listen();
  void _apply();
  QList<KVFieldItem<ThemeMode>> _themeModeItems() const;
  static QList<KVFieldItem<QLocale>> _appLanguageItems();

  Props _props;
  SettingsCard* _card;
  ThemeField* _themeField;
  LanguageField* _languageField;
  Subscription _themeSubscription;
  Subscription _localeSubscription;
};
