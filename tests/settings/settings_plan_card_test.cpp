// The plan card in a small host that keeps the open field's id and the values the card shows,
// and records the callbacks (offscreen), with the real model download and voice profile cards on
// scripted services: the plan switch by sign-in state, the contents of either plan, the
// transcription language's empty choice, and the training-data consent with its dialog.
#include <gtest/gtest.h>

#include <QTest>

#include "base/text/bidi_text.h"
#include "onboarding/local_model_download_card.h"
#include "onboarding/model_card_fakes.h"
#include "recording/views/voice_profile_card.h"
#include "settings/settings_plan_card.h"
#include "support/async_test.h"
#include "support/still_voice_profile.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_switch.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/kv_field_menu.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/settings_helper.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_plan_card_test {

namespace {

// Written out here instead of read from the localizations, so a changed wording on the card fails
// the comparison.
const QString kFreeNote = QStringLiteral(
    "Transcription and clinical note processing run on this device using local AI. No subscription needed.");
const QString kPlusNote = QStringLiteral("Cloud AI handles transcription and summarization for the highest quality.");

// The voice profile card on a fixed, empty profile.
using Voice = StillVoiceProfile;

// The page's part: the values, the open field, and what the callbacks were called with. Every
// callback changes the values as the page does and hands the card its new properties.
struct Host {
  // The theme and the English texts go on the window before show() makes the card as its child.
  // The window is shown because the tests wait for an open menu to be visible and send it mouse
  // clicks.
  Host() {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(720, 900);
    window.show();
  }

  // Each call takes a fresh snapshot of the fields below. The callbacks capture this Host, so a
  // card may call them only while the Host lives.
  SettingsPlanCard::Props props() {
    return {.planMode = mode,
            .hasCloudUser = cloudUser,
            .languages = {{"sv", "Swedish"}, {"en", "English"}},
            .transcriptionLanguage = language,
            .helpImprove = helpImprove,
            .helpImproveSaving = saving,
            .openFieldId = openField,
            .onToggleField = [this](const QString& id) {
              // The same id again closes the field and another id replaces it: with
              // "transcriptionLang" open, a second call for it leaves nullopt, while from nullopt
              // the comparison is false and the field opens.
              openField = openField == id ? std::nullopt : std::optional<QString>(id);
              apply();
            },
            .onCloseField = [this] {
              openField.reset();
              apply();
            },
            .onPlanModeChanged = [this](const QString& m) {
              modes << m;
              mode = m;
              apply();
            },
            .onTranscriptionLanguageChanged = [this](const std::optional<QString>& tag) {
              // An empty choice is recorded as an entry of its own, which tells "called with no
              // language" apart from "not called".
              languages.push_back(tag);
              language = tag;
              apply();
            },
            .onHelpImproveChanged = [this](bool value) {
              consents.push_back(value);
              helpImprove = value;
              // Stays on until a test clears it, like a store that has not finished, so the state
              // in between can be checked.
              saving = true;
              apply();
            }};
  }
  // Makes the card as a child of the window, which owns it. The two factories return a new widget
  // on each call, as the card needs them again when the on-device plan comes back.
  SettingsPlanCard* show() {
    SettingsPlanCard::Embedded embedded{
        .makeModelCard = [this](std::optional<QString> lang, QWidget* parent) {
          return new LocalModelDownloadCard(std::move(lang), recognition.services(), parent);
        },
        .makeVoiceProfileCard = [this](QWidget* parent) -> QWidget* { return new VoiceProfileCard(voice.services(), parent); }};
    card = new SettingsPlanCard(props(), embedded, &window);
    card->setGeometry(0, 0, 700, 880);
    card->show();
    return card;
  }
  // A test that changes a field directly has to call this for the card to see it. Before show()
  // there is no card and nothing happens, so starting values are simply set first.
  void apply() {
    if (card) card->setProps(props());
  }

  QWidget window;
  model_card_fakes::Recognition recognition;
  Voice voice;
  QString mode = QStringLiteral("free");
  bool cloudUser = false;
  std::optional<QString> language;
  bool helpImprove = false;
  bool saving = false;
  std::optional<QString> openField;
  SettingsPlanCard* card = nullptr;
  QStringList modes;
  std::vector<std::optional<QString>> languages;
  std::vector<bool> consents;
};

// Labels as the switch would show them, in order, with the bidi control characters taken out so
// that they compare equal to plain text.
QStringList segmentLabels(const SettingsPlanCard* card) {
  QStringList out;
  for (const PlanSwitchOption& o : card->planSwitch()->props().options)
    out << bidi_text::withoutControls(PlanSwitch::segmentFor(o).label);
  return out;
}

}  // namespace

TEST(SettingsPlanCard, EachPlanShowsItsOwnContents) {
  Host host;
  SettingsPlanCard* card = host.show();

  // Signed out: the on-device plan alone, with its note and contents.
  EXPECT_EQ(segmentLabels(card), QStringList{"Free · On device"});
  EXPECT_EQ(card->note()->props().text, kFreeNote);
  EXPECT_NE(card->modelCard(), nullptr);
  EXPECT_NE(card->voiceProfileCard(), nullptr);
  EXPECT_NE(card->languageField(), nullptr);
  EXPECT_NE(card->helpImproveRow(), nullptr);
  EXPECT_EQ(card->plusContent(), nullptr);

  // With a cloud account both plans are offered; the cloud plan replaces the on-device contents.
  host.cloudUser = true;
  // Only the sign-in state changes here; the mode is still "free", so the on-device contents are
  // in place for the next pointers.
  host.apply();
  EXPECT_EQ(segmentLabels(card), (QStringList{"Free · On device", "Plus · Cloud AI"}));
  // Taken before the click, because afterwards the card no longer gives out these widgets. A
  // QPointer turns null when its widget is destroyed.
  QPointer<QWidget> model(card->modelCard()), voice(card->voiceProfileCard());
  QTest::mouseClick(card->planSwitch()->segmented()->segments().at(1), Qt::LeftButton);
  EXPECT_EQ(host.modes, QStringList{"plus"});
  EXPECT_EQ(card->note()->props().text, kPlusNote);
  ASSERT_NE(card->plusContent(), nullptr);
  EXPECT_EQ(card->plusContent()->findChild<KvLabel*>(QStringLiteral("planCloudTitle"))->text(), "DizoduRorari Cloud");
  EXPECT_EQ(card->plusContent()->findChild<KvLabel*>(QStringLiteral("planCloudBody"))->text(), kPlusNote);
  EXPECT_EQ(card->freeContent(), nullptr);
  EXPECT_EQ(card->modelCard(), nullptr);
  EXPECT_EQ(card->languageField(), nullptr);
  EXPECT_EQ(card->helpImproveRow(), nullptr);
  // The card lets go of the old contents at once, but their destruction may need the event loop,
  // hence the wait.
  EXPECT_TRUE(spinUntil([&] { return model.isNull() && voice.isNull(); })) << "the embedded cards go with their plan";

  // Back on the device: the contents are made again.
  host.mode = QStringLiteral("free");
  // The mode comes in through the properties without a click on the switch, so the contents must
  // follow the properties alone.
  host.apply();
  EXPECT_NE(card->modelCard(), nullptr);
  EXPECT_EQ(card->plusContent(), nullptr);
  EXPECT_EQ(card->note()->props().text, kFreeNote);
}

TEST(SettingsPlanCard, ALanguageOutsideTheListShowsAutoDetectAndChoosingItPassesNone) {
  Host host;
  // Not one of the two languages the host offers, so the field has no entry to show for it.
  host.language = QStringLiteral("fi");
  SettingsPlanCard* card = host.show();
  SettingsLanguageField::Field* field = card->languageField()->field();
  EXPECT_EQ(field->props().valueText, "Auto-detect");
  // The stored tag still reaches the model card unchanged, although the field shows the automatic
  // choice.
  EXPECT_EQ(card->modelCard()->controller().language(), "fi");

  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_EQ(host.openField, "transcriptionLang");
  ASSERT_TRUE(spinUntil([&] { return field->isMenuShowing() && field->menu() && field->menu()->isVisible(); }));
  // The automatic choice comes first, then the host's languages in their order: row 0 is
  // automatic, 1 Swedish, 2 English.
  ASSERT_EQ(field->menu()->rows().size(), 3);
  KVMenuRow* swedish = field->menu()->rows().at(1);
  QTest::mouseClick(swedish, Qt::LeftButton, {}, swedish->rect().center());
  EXPECT_EQ(host.languages, (std::vector<std::optional<QString>>{"sv"}));
  // Choosing a row also closes the field, through the host's callbacks.
  EXPECT_EQ(host.openField, std::nullopt);
  EXPECT_EQ(card->languageField()->field()->props().valueText, "Swedish — sv");
  EXPECT_EQ(card->modelCard()->controller().language(), "sv") << "the model card lists the new language's models";

  // The same field pointer is clicked again, which relies on the card updating this widget and not
  // replacing it when its properties change.
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return field->isMenuShowing() && field->menu() && field->menu()->isVisible(); }));
  KVMenuRow* automatic = field->menu()->rows().at(0);
  QTest::mouseClick(automatic, Qt::LeftButton, {}, automatic->rect().center());
  // The whole list is compared, so a choice reported twice would fail too.
  EXPECT_EQ(host.languages, (std::vector<std::optional<QString>>{"sv", std::nullopt}));
  EXPECT_EQ(card->languageField()->field()->props().valueText, "Auto-detect");
}

TEST(SettingsPlanCard, TurningTheConsentOnAsksFirstAndOnlyAnAgreementGoesOn) {
  // Two ways to refuse and one to agree; both refusals must end the same way.
  enum class Answer { cancel, outside, agree };
  for (Answer answer : {Answer::cancel, Answer::outside, Answer::agree}) {
    SCOPED_TRACE(int(answer));
    // A new host for each answer, so no recorded consent or open dialog carries over.
    Host host;
    SettingsPlanCard* card = host.show();
    SettingsSwitchRow* row = card->helpImproveRow();
    QTest::mouseClick(row->switchView(), Qt::LeftButton);
    KvModalPage* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = KvModalPage::find(&host.window)) != nullptr; }));
    EXPECT_EQ(dialog->titleView()->text(), "Share encrypted training data?");
    EXPECT_TRUE(host.consents.empty()) << "nothing is stored while the dialog asks";
    // The dialog may be deleted while the event loop runs, so the wait below must not hold a plain
    // pointer.
    QPointer<KvModalPage> open(dialog);
    switch (answer) {
      case Answer::cancel:
        QTest::mouseClick(dialog->findChild<KvButton*>(QStringLiteral("consentCancel")), Qt::LeftButton);
        break;
      case Answer::outside:
        // A point near the page's corner, away from the dialog's panel in the middle.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        break;
      case Answer::agree:
        QTest::mouseClick(dialog->findChild<KvButton*>(QStringLiteral("consentAgree")), Qt::LeftButton);
        break;
    }
    ASSERT_TRUE(spinUntil([&] { return open.isNull() || open->isClosing(); }));
    if (answer != Answer::agree) {
      // A call that must not come cannot be waited for, so the list is watched for a while and has
      // to stay empty.
      EXPECT_TRUE(holdsFor(100, [&] { return host.consents.empty(); }));
      EXPECT_FALSE(row->props().value);
      EXPECT_TRUE(row->props().onChanged) << "the switch stays usable";
      continue;
    }
    ASSERT_TRUE(spinUntil([&] { return !host.consents.empty(); }));
    EXPECT_EQ(host.consents, std::vector<bool>{true});
    EXPECT_TRUE(row->props().value);
    // The row counts as disabled when it has no callback: an empty onChanged converts to false.
    EXPECT_FALSE(row->props().onChanged) << "disabled while the page stores the consent";
    QTest::mouseClick(row->switchView(), Qt::LeftButton);
    // The click on the disabled switch adds no second entry.
    EXPECT_EQ(host.consents.size(), 1u);
    host.saving = false;
    // With saving cleared, the new properties give the row its callback back.
    host.apply();
    EXPECT_TRUE(row->props().onChanged);
  }
}

TEST(SettingsPlanCard, TurningTheConsentOffAsksNothing) {
  Host host;
  // Set before show(), so the card starts with the consent given and the click turns it off.
  host.helpImprove = true;
  SettingsPlanCard* card = host.show();
  QTest::mouseClick(card->helpImproveRow()->switchView(), Qt::LeftButton);
  // Checked straight after the click without a wait: the callback has to run within it, with no
  // dialog in between.
  EXPECT_EQ(host.consents, std::vector<bool>{false});
  EXPECT_EQ(KvModalPage::find(&host.window), nullptr);
}

}  // namespace settings_plan_card_test
