// The summaries card of the settings screen in a small host that plays the settings screen: it
// hands the card its inputs, records the card's callbacks and keeps the one open field's id.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "recordings/views/settings_summaries_card.h"
#include "support/async_test.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_test_support.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/section_header.h"
#include "ui/settings_kit/settings_card.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_summaries_card_test {

namespace {

// The order matters. The card puts its own "not set" item in front of these, so sv sits at index 1
// and en at index 2, which the second test picks by number.
const QList<SettingsLanguage> kLanguages{{QStringLiteral("sv"), QStringLiteral("Svenska")},
                                         {QStringLiteral("en"), QStringLiteral("English")}};

// Holds the state a parent would hold. Each callback logs its call, changes openId or stored, and
// hands the card a fresh set of props, so a change becomes visible on the card only through that
// round trip. The callbacks capture this, so the struct must stay in place while the card is in
// use.
struct SettingsScreen {
  kv_test::Host host{Brightness::Light, QSize(560, 300)};
  std::optional<QString> openId;
  std::optional<QString> stored;
  QStringList log;
  SettingsSummariesCard* card;

  explicit SettingsScreen(const QString& catalogue) {
    // Installed on the root before the card is built under it, so the card's texts come from the
    // chosen catalogue.
    AppLocalizationsScope::install(host.root.get(), lookupAppLocalizations(catalogue));
    card = host.add(new SettingsSummariesCard(props(), host.root.get()));
    card->setFixedWidth(480);
    host.show();
  }
  // Built anew from the current state on each call. The device language stays "sv" whatever the
  // catalogue, which is why the English texts also show "(sv)".
  SettingsSummariesCard::Props props() {
    return {.selectedLanguage = stored,
            .deviceLanguage = QStringLiteral("sv"),
            .languages = kLanguages,
            .openFieldId = openId,
            .onToggleField = [this](const QString& id) {
              log << "toggle " + id;
              // Toggling the open id closes it, and any other id replaces it, so at most one field
              // is open. With "planLang" open, toggling "summaryLang" leaves "summaryLang";
              // toggling that again leaves nothing.
              openId = openId == id ? std::nullopt : std::optional<QString>(id);
              card->setProps(props());
            },
            .onCloseField = [this] {
              log << "close";
              openId.reset();
              card->setProps(props());
            },
            .onSelect = [this](const std::optional<QString>& tag) {
              // An absent tag means the device language; "none" appears only in the log, while
              // stored keeps the absent value.
              log << "select " + tag.value_or("none");
              stored = tag;
              card->setProps(props());
            }};
  }
  KVField<std::optional<QString>>* field() const { return card->languageField()->field(); }
};

}  // namespace

TEST(SettingsSummariesCard, WithoutAStoredLanguageItOffersTheDeviceLanguage) {
  const struct {
    const char* catalogue;
    const char* title;
    const char* empty;
    const char* note;
  } cases[] = {
      {"en", "Summaries", "Use device language (sv)", "If not set, summaries default to your device language."},
      {"sv", "Sammanfattningar", "Använd enhetens språk (sv)",
       "Om inget anges används enhetens språk för sammanfattningar."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalogue);
    SettingsScreen screen(QString::fromLatin1(c.catalogue));
    EXPECT_EQ(screen.card->card()->props().number, "03");
    EXPECT_EQ(screen.card->card()->props().title, QString::fromUtf8(c.title));
    EXPECT_EQ(screen.field()->props().valueText, QString::fromUtf8(c.empty));
    // The first item carries the same text as the unset field, since choosing it is the way back
    // to no stored language.
    EXPECT_EQ(screen.field()->props().items.first().label, QString::fromUtf8(c.empty));
    EXPECT_EQ(screen.card->note()->text(), QString::fromUtf8(c.note));
    EXPECT_TRUE(screen.card->note()->props().italic) << "the note is drawn italic";
    EXPECT_EQ(screen.card->languageField()->props().fieldId, "summaryLang");
    // Saves a picture only when the variable names a directory. The catalogue is part of the file
    // name, so the two passes do not overwrite each other.
    if (const QString dir = qEnvironmentVariable("DR_GALLERY_DIR"); !dir.isEmpty()) {
      QDir().mkpath(dir);
      screen.host.root->grab().save(QDir(dir).filePath(QStringLiteral("settings_summaries_card_%1.png").arg(c.catalogue)));
    }
  }
}

TEST(SettingsSummariesCard, AChoiceIsReportedAndShownAndTheOpenFieldIsShared) {
  SettingsScreen screen(QStringLiteral("en"));
  // Another card's language field is open: this one is closed.
  screen.openId = QStringLiteral("planLang");
  // openId was set directly, without a callback, so the card must be given new props by hand. The
  // log also stays empty, which the exact comparison below depends on.
  screen.card->setProps(screen.props());
  EXPECT_FALSE(screen.field()->props().open);

  // The open id belongs to another field, so this toggle replaces it instead of closing it.
  screen.field()->props().onToggle();
  EXPECT_EQ(screen.openId, QStringLiteral("summaryLang"));
  EXPECT_TRUE(screen.field()->props().open);

  screen.field()->props().onSelect(screen.field()->props().items.at(2));
  // The whole log is compared, which fixes the order too: the field closes before the choice is
  // reported.
  EXPECT_EQ(screen.log, (QStringList{"toggle summaryLang", "close", "select en"}));
  EXPECT_EQ(screen.field()->props().valueText, "English — en");
  EXPECT_FALSE(screen.field()->props().open);

  // Index 0 reports an absent tag, so stored goes from "en" back to no value.
  screen.field()->props().onSelect(screen.field()->props().items.at(0));
  EXPECT_EQ(screen.stored, std::nullopt);
  EXPECT_EQ(screen.field()->props().valueText, "Use device language (sv)");
}

}  // namespace settings_summaries_card_test
