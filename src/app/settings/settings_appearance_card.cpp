/*
 * Shows the theme mode and the app language as two fields and passes the user's choices to the
 * owner. The card stores neither value: _apply reads them from the notifiers in the props, and
 * _listen subscribes to those notifiers so that a change runs _apply again. A choice thus travels
 * out through setThemeMode or setLocale and becomes visible when the notifier reports it. Which
 * field is open is also the owner's to decide, through openFieldId.
 */
#include "settings/settings_appearance_card.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/settings_card.h"

namespace {

constexpr SymbolIcon kPaletteIcon{0xE40A};    // palette
constexpr SymbolIcon kLanguageIcon{0xE8E2};   // translate

// The 8 px between the two fields.
QWidget* appearanceGap() {
  auto* gap = new QWidget();
  gap->setFixedHeight(8);
  return gap;
}

}  // namespace

SettingsAppearanceCard::SettingsAppearanceCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("settingsAppearanceCard"));
  // Both fields start with empty props and are filled by _apply, so they must exist before it
  // runs.
  _themeField = new ThemeField({});
  _themeField->setObjectName(QStringLiteral("themeModeField"));
  _languageField = new LanguageField({});
  _languageField->setObjectName(QStringLiteral("appLanguageField"));
  _card = new SettingsCard(
      {.number = QString::fromLatin1(kNumber), .title = {}, .trailing = {}, .children = {_themeField, appearanceGap(), _languageField}},
      this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_card);
  _listen();
  _apply();
}

void SettingsAppearanceCard::setProps(Props props) {
  // Compared before the old props are overwritten. New callbacks or another open field leave the
  // subscriptions alone; only a different notifier needs a new one.
  const bool sameNotifiers = props.themeMode == _props.themeMode && props.appLocale == _props.appLocale;
  _props = std::move(props);
  if (!sameNotifiers) _listen();
  _apply();
}

void SettingsAppearanceCard::_listen() {
  QPointer<SettingsAppearanceCard> self(this);
  // The reported value is ignored because _apply reads both notifiers itself.
  auto redraw = [self](const auto&) {
    if (self) self->_apply();
  };
  _themeSubscription = _props.themeMode ? _props.themeMode->listen(redraw) : Subscription();
  _localeSubscription = _props.appLocale ? _props.appLocale->listen(redraw) : Subscription();
}

// The user's choice if there is one, otherwise the language the card is displayed in. Both pass
// through supportedLocaleFor, as the items come from the supported locales and the selected value
// has to match one of them.
QLocale SettingsAppearanceCard::shownLocale() const {
  if (_props.appLocale && _props.appLocale->value()) return LocaleService::supportedLocaleFor(*_props.appLocale->value());
  return LocaleService::supportedLocaleFor(QLocale(l10n::catalogueFor(this).localeName()));
}

QList<KVFieldItem<ThemeMode>> SettingsAppearanceCard::_themeModeItems() const {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  return {{ThemeMode::System, l10n.settingsAppearance_themeSystem(), l10n.settingsAppearance_themeSystemSubtitle()},
          {ThemeMode::Light, l10n.settingsAppearance_themeLight(), std::nullopt},
          {ThemeMode::Dark, l10n.settingsAppearance_themeDark(), std::nullopt}};
}

QList<KVFieldItem<QLocale>> SettingsAppearanceCard::_appLanguageItems() {
  QList<KVFieldItem<QLocale>> items;
  for (const QLocale& locale : LocaleService::supportedLocales()) {
    items << KVFieldItem<QLocale>{locale, LocaleService::nativeLanguageLabel(locale), std::nullopt};
  }
  return items;
}

void SettingsAppearanceCard::_apply() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  QPointer<SettingsAppearanceCard> self(this);
  const auto close = [self] {
    if (self && self->_props.onCloseField) {
      // Called through a copy, since the owner may answer with setProps and so replace the stored
      // function during the call.
      const auto onClose = self->_props.onCloseField;
      onClose();
    }
  };
  // Makes a toggle handler for one field. The handler keeps the bare pointer, so the id must be a
  // string that outlives the fields, as a constant does.
  const auto toggle = [self](const char* fieldId) {
    return [self, fieldId] {
      if (self && self->_props.onToggleField) {
        const auto onToggle = self->_props.onToggleField;
        onToggle(QString::fromLatin1(fieldId));
      }
    };
  };

  const ThemeMode mode = _props.themeMode ? _props.themeMode->value() : ThemeMode::System;
  const QList<KVFieldItem<ThemeMode>> themeItems = _themeModeItems();
  _themeField->setProps({.icon = kPaletteIcon,
                         .label = l10n.settingsAppearance_themeLabel(),
                         .valueText = KVFieldItem<ThemeMode>::selectedOrFirst(themeItems, mode).label,
                         .open = _props.openFieldId == QLatin1String(kThemeFieldId),
                         .items = themeItems,
                         .selectedValue = mode,
                         .onToggle = toggle(kThemeFieldId),
                         .onSelect =
                             [self, close](const KVFieldItem<ThemeMode>& item) {
                               // The field is closed first, and the card is checked again
                               // afterwards because the owner's close callback may have deleted
                               // it. The change is then started without waiting for its result.
                               close();
                               if (self && self->_props.setThemeMode) {
                                 detach(self->_props.setThemeMode(item.value), "settings: theme mode");
                               }
                             },
                         .onClose = close});

  const QLocale shown = shownLocale();
  // The list has no entry for "no choice", so picking any item, even the one already shown, sets
  // an explicit language.
  const QList<KVFieldItem<QLocale>> languageItems = _appLanguageItems();
  _languageField->setProps({.icon = kLanguageIcon,
                            .label = l10n.settingsAppearance_languageLabel(),
                            .valueText = KVFieldItem<QLocale>::selectedOrFirst(languageItems, shown).label,
                            .open = _props.openFieldId == QLatin1String(kLanguageFieldId),
                            .items = languageItems,
                            .selectedValue = shown,
                            .onToggle = toggle(kLanguageFieldId),
                            .onSelect =
                                [self, close](const KVFieldItem<QLocale>& item) {
                                  close();
                                  if (self && self->_props.setLocale) {
                                    detach(self->_props.setLocale(item.value), "settings: app language");
                                  }
                                },
                            .onClose = close});

  // Only the title depends on the language; the copied props keep the number and the children.
  SettingsCard::Props card = _card->props();
  card.title = l10n.settingsAppearance_title();
  _card->setProps(std::move(card));
}

void SettingsAppearanceCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Another parent may bring another catalogue, which affects the labels and also the language
  // shown when none has been chosen.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) _apply();
}
