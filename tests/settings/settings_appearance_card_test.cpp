// The appearance and help cards in a small host that keeps the open field's id and, as the root
// view does, shows the theme and the language that the real theme-mode and locale services (on an
// in-memory store) say (offscreen).
#include <gtest/gtest.h>

#include <QTest>

#include "base/prefs/preferences.h"
#include "settings/settings_appearance_card.h"
#include "settings/settings_help_card.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_preferences_repo.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/kv_field_menu.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/theme/theme_preferences_repo.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_appearance_card_test {

namespace {

// A click on a field reaches onToggleField, which changes `openField` and hands the card new
// props. A chosen row goes to a service instead, whose value then comes back through the two
// watches to showChosen, which reinstalls the theme and the language on the window.
struct Host {
  explicit Host(QStringList device) : deviceLanguages(std::move(device)) {
    window.resize(640, 600);
    // Run once before the card exists, so that the card is created in a window that already has a
    // theme and a catalogue.
    showChosen();
    themeWatch = themes.mode().listen([this](ThemeMode) { showChosen(); });
    localeWatch = locales.locale().listen([this](const std::optional<QLocale>&) { showChosen(); });
    card = new SettingsAppearanceCard(props(), &window);
    card->setGeometry(0, 0, 620, 400);
    window.show();
  }

  // What the root view does on a change of the services or the device: the theme and the
  // catalogue of the language shown.
  void showChosen() {
    theme_install::install(AppTheme::forBrightness(resolveBrightness(themes.mode().value(), false)), &window);
    const QLocale shown = l10n::resolveAppLocale(locales.current(), deviceLanguages);
    // QLocale::name gives language and territory, such as "sv_SE"; the first two letters, "sv",
    // pick the catalogue. This relies on two-letter language codes.
    AppLocalizationsScope::install(&window, lookupAppLocalizations(shown.name().left(2)));
  }

  SettingsAppearanceCard::Props props() {
    // The theme and the locale are passed as pointers to the services' own values, but the open
    // field's id is passed as a value. A change of `openField` therefore shows only after apply.
    return {.themeMode = &themes.mode(),
            .appLocale = &locales.locale(),
            .openFieldId = openField,
            .onToggleField = [this](const QString& id) {
              // The open field's own id closes it and another id replaces it, so at most one field
              // is open: with "appLanguage" open, a second "appLanguage" gives nullopt.
              openField = openField == id ? std::nullopt : std::optional<QString>(id);
              apply();
            },
            .onCloseField = [this] {
              openField.reset();
              apply();
            },
            .setThemeMode = [this](ThemeMode mode) { return themes.setThemeMode(mode); },
            .setLocale = [this](std::optional<QLocale> locale) { return locales.setLocale(std::move(locale)); }};
  }
  void apply() {
    // `card` is null until the constructor has made it.
    if (card) card->setProps(props());
  }

  QWidget window;
  QStringList deviceLanguages;
  // Declared before the two services, whose repositories are built from it during member
  // initialisation.
  MemoryPreferences prefs;
  ThemeModeService themes{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locales{LocalePreferencesRepo(prefs)};
  // Declared after the services and the window, so the watches are destroyed first and showChosen
  // is not called on members already gone.
  Subscription themeWatch, localeWatch;
  std::optional<QString> openField;
  SettingsAppearanceCard* card = nullptr;
};

template <typename F>
bool menuShown(F* field) {
  // The order matters: the menu pointer is tested before it is used.
  return field->isMenuShowing() && field->menu() && field->menu()->isVisible();
}

template <typename F>
void chooseRow(F* field, int index) {
  // `index` counts from 0 in menu order. A failed ASSERT in here leaves only this helper, so the
  // calling test goes on and fails at its own checks.
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
  KVMenuRow* row = field->menu()->rows().at(index);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
}

QList<bool> marks(const QList<KVMenuRow*>& rows) {
  QList<bool> out;
  for (KVMenuRow* r : rows) out << r->isSelected();
  return out;
}

}  // namespace

TEST(SettingsAppearanceCard, ADeviceLanguageOutsideTheFourShowsEnglish) {
  Host host({QStringLiteral("fi-FI")});
  auto* field = host.card->languageField();
  EXPECT_EQ(field->props().valueText, "English");
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return menuShown(field); }));
  QStringList labels;
  for (KVMenuRow* r : field->menu()->rows()) labels << r->props().label;
  EXPECT_EQ(labels, (QStringList{"English", "Svenska", "Українська", "العربية"}));
  // Nothing was chosen, yet the English row is marked: the mark follows the language shown, not a
  // stored choice.
  EXPECT_EQ(marks(field->menu()->rows()), (QList<bool>{true, false, false, false}));
}

TEST(SettingsAppearanceCard, ChoosingTheDeviceLanguageKeepsItWhenTheDeviceChanges) {
  Host host({QStringLiteral("sv-SE")});
  auto* field = host.card->languageField();
  EXPECT_EQ(field->props().valueText, "Svenska");
  // Swedish is shown because of the device alone; no choice exists yet.
  EXPECT_EQ(host.locales.current(), std::nullopt);

  // Row 1 is Svenska, after English in row 0.
  chooseRow(field, 1);
  ASSERT_TRUE(spinUntil([&] { return host.locales.current() == QLocale(QStringLiteral("sv")); }));
  // Stored as an explicit choice: a service that reads the store again finds it.
  LocaleService reread{LocalePreferencesRepo(host.prefs)};
  // The store is read again on each turn until the choice is there, so the test does not depend on
  // when the write finishes.
  ASSERT_TRUE(spinUntil([&] {
    runTask(reread.load());
    return reread.current().has_value();
  }));
  EXPECT_EQ(reread.current(), QLocale(QStringLiteral("sv")));
  EXPECT_EQ(host.openField, std::nullopt) << "the choice closes the field";

  // Nothing watches this list, so showChosen has to be called by hand. An explicit "sv" must now
  // win over the device's "uk-UA".
  host.deviceLanguages = {QStringLiteral("uk-UA")};
  host.showChosen();
  EXPECT_EQ(host.card->languageField()->props().valueText, "Svenska");
  EXPECT_EQ(host.card->shownLocale(), QLocale(QStringLiteral("sv")));
}

TEST(SettingsAppearanceCard, DarkClosesTheMenuAndSwitchesTheTheme) {
  Host host({QStringLiteral("en-GB")});
  auto* theme = host.card->themeField();
  EXPECT_EQ(theme->props().valueText, "System default");
  chooseRow(theme, 2);
  // Checked without waiting: the field's id is already reset when the row's click returns. The
  // menu and the theme may follow later, hence the waits below.
  EXPECT_EQ(host.openField, std::nullopt);
  EXPECT_TRUE(spinUntil([&] { return !theme->isMenuShowing(); }));
  ASSERT_TRUE(spinUntil([&] { return host.themes.mode().value() == ThemeMode::Dark; }));
  // The theme was installed on the window and is looked up from the card, so this also shows that
  // it reaches the child.
  EXPECT_TRUE(AppTheme::of(host.card).isDark());
  EXPECT_EQ(theme->props().valueText, "Dark");
}

TEST(SettingsAppearanceCard, OpeningTheLanguageFieldClosesTheThemeField) {
  Host host({QStringLiteral("en-GB")});
  auto* theme = host.card->themeField();
  auto* language = host.card->languageField();
  QTest::mouseClick(theme, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return menuShown(theme); }));
  // One click is enough: the toggle writes the language field's id over the theme field's, and the
  // theme field closes without a toggle of its own.
  QTest::mouseClick(language, Qt::LeftButton);
  EXPECT_EQ(host.openField, "appLanguage");
  EXPECT_TRUE(spinUntil([&] { return menuShown(language) && !theme->isMenuShowing(); }));
}

TEST(SettingsHelpCard, EachRowCallsItsCallbackOnce) {
  QWidget window;
  theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  QStringList calls;
  auto* card = new SettingsHelpCard({.onStartTour = [&] { calls << QStringLiteral("tour"); },
                                     .onOpenSetupGuide = [&] { calls << QStringLiteral("guide"); }},
                                    &window);
  card->setGeometry(0, 0, 600, 300);
  window.show();
  EXPECT_EQ(card->tourRow()->props().value, "Replay the walkthrough");
  EXPECT_EQ(card->setupGuideRow()->props().caption, "Setup guide");
  QTest::mouseClick(card->tourRow(), Qt::LeftButton);
  // The whole list is compared after each click, so a second call or a call of the other row's
  // callback would show.
  EXPECT_EQ(calls, QStringList{"tour"});
  QTest::mouseClick(card->setupGuideRow(), Qt::LeftButton);
  EXPECT_EQ(calls, (QStringList{"tour", "guide"}));
}

}  // namespace settings_appearance_card_test
