// The journal settings card in a small host that passes its inputs and records the callbacks.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "schedule/views/settings_journal_card.h"
#include "support/async_test.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_test_support.h"
#include "ui/settings_kit/pill_button.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_journal_card_test {

namespace {

// Shows the card with the inputs a test chooses and writes each callback into `calls` in the order
// it arrives. The callbacks change no input: after a "close" or a chosen clinic the card still has
// its old props until the test calls show() again.
struct JournalHost {
  kv_test::Host host{Brightness::Light, QSize(900, 1000)};
  KvTextController email;
  // Twelve characters long, which is the number of bullets the test of the obscured key expects.
  KvTextController apiKey{QStringLiteral("sk-live-1234")};
  KvTextController templateText{QStringLiteral("S: O: A: P:")};
  QStringList calls;
  SettingsJournalCard* card = nullptr;

  // Builds a full set of inputs with nothing chosen, loading or failed; a test changes only the
  // fields it is about. The card gets pointers to the host's text controllers, and the callbacks
  // capture the host, so the host must stay in place while the card is used.
  SettingsJournalCard::Props props() {
    SettingsJournalCard::Props p;
    p.integration = QStringLiteral("Tolbek");
    p.emailField = &email;
    p.apiKeyField = &apiKey;
    p.templateTextField = &templateText;
    // The second clinic has no name, which makes the card fall back to its id.
    p.clinics = {{QStringLiteral("c1"), QStringLiteral("Centrum")}, {QStringLiteral("c2"), QString()}};
    p.templates = {{QStringLiteral("t1"), QStringLiteral("SOAP"), QStringLiteral("S: O: A: P:")}};
    p.onToggleField = [this](const QString& id) { calls << QStringLiteral("toggle ") + id; };
    p.onCloseField = [this] { calls << QStringLiteral("close"); };
    p.onClinicChosen = [this](const QString& id) { calls << QStringLiteral("clinic ") + id; };
    p.onTemplateChosen = [this](const std::optional<QString>& id) {
      // Choosing no template arrives as an empty optional and is recorded as "template none".
      calls << QStringLiteral("template ") + id.value_or(QStringLiteral("none"));
    };
    p.onResetTemplateText = [this] { calls << QStringLiteral("reset"); };
    p.onSaveTemplateText = [this] { calls << QStringLiteral("save template"); };
    p.onSaveTolbekSettings = [this] { calls << QStringLiteral("save tolbek"); };
    return p;
  }

  SettingsJournalCard* show(SettingsJournalCard::Props p) {
    // The first call makes the card and shows it; later ones give new props to the same card.
    // Tests that call this repeatedly thus check updates of a live card as well as its first
    // build.
    if (!card) {
      card = host.add(new SettingsJournalCard(std::move(p)));
      host.show();
    } else {
      card->setProps(std::move(p));
    }
    return card;
  }
};

TEST(SettingsJournalCard, OnlyTheOwnRegisterValueShowsItsBlock) {
  JournalHost h;
  // The comparison is exact: the empty value and the lower-case spelling both get the other block,
  // while the segmented control is still handed the value unchanged. Starting with the matching
  // value also checks that its block is taken away again.
  for (const char* value : {"DizoduRorari", "Tolbek", "", "dizodurorari"}) {
    SCOPED_TRACE(value);
    SettingsJournalCard::Props p = h.props();
    p.integration = QString::fromLatin1(value);
    h.show(std::move(p));
    const bool own = QLatin1String(value) == QLatin1String("DizoduRorari");
    EXPECT_EQ(h.card->ownBlock() != nullptr, own);
    EXPECT_EQ(h.card->tolbekBlock() != nullptr, !own);
    EXPECT_EQ(h.card->segmented()->props().selectedId, QString::fromLatin1(value));
  }
}

TEST(SettingsJournalCard, TheKeyIsObscuredAndAKeyOfSpacesHidesClinicAndTemplate) {
  JournalHost h;
  h.show(h.props());
  auto* edit = qobject_cast<QLineEdit*>(h.card->apiKeyInput()->editor());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->displayText(), QString(12, QChar(0x2022)));
  EXPECT_NE(h.card->clinicBlock(), nullptr);
  EXPECT_NE(h.card->templateBlock(), nullptr);

  // The text is changed in the controller, and the props are then sent again for the card to build
  // its blocks from. Three spaces count as no key.
  h.apiKey.setText(QStringLiteral("   "));
  h.show(h.props());
  EXPECT_EQ(h.card->clinicBlock(), nullptr);
  EXPECT_EQ(h.card->templateBlock(), nullptr);
}

TEST(SettingsJournalCard, TheClinicFieldAndItsNotice) {
  JournalHost h;
  struct Case {
    const char* name;
    std::optional<QString> selected;
    QString shown;
    bool notice;
  };
  // The notice depends on an id being chosen, not on its being in the list: "gone" shows the
  // placeholder text and yet the notice. A listed clinic without a name shows its id.
  for (const Case& c : {Case{"none chosen", std::nullopt, QStringLiteral("Select clinic"), false},
                        Case{"not listed", QStringLiteral("gone"), QStringLiteral("Select clinic"), true},
                        Case{"listed", QStringLiteral("c1"), QStringLiteral("Centrum"), true},
                        Case{"listed without a name", QStringLiteral("c2"), QStringLiteral("c2"), true}}) {
    SCOPED_TRACE(c.name);
    SettingsJournalCard::Props p = h.props();
    p.selectedClinic = c.selected;
    h.show(std::move(p));
    ASSERT_NE(h.card->clinicField(), nullptr);
    EXPECT_EQ(h.card->clinicField()->props().valueText, c.shown);
    EXPECT_EQ(h.card->connectedNotice() != nullptr, c.notice);
  }
  ASSERT_EQ(h.card->clinicField()->props().items.size(), 2);
  EXPECT_EQ(h.card->clinicField()->props().items[1].label, QStringLiteral("c2"));  // listed by its id
}

TEST(SettingsJournalCard, WithoutAChosenTemplateTheEditorIsOff) {
  JournalHost h;
  h.show(h.props());
  ASSERT_NE(h.card->templateField(), nullptr);
  EXPECT_EQ(h.card->templateField()->props().valueText, QStringLiteral("None"));
  EXPECT_FALSE(h.card->templateTextInput()->isEnabled());
  // An empty callback is how these buttons are turned off, so the test looks at whether the
  // function is set.
  EXPECT_FALSE(h.card->resetTemplateButton()->props().onPressed);
  EXPECT_FALSE(h.card->saveTemplateButton()->props().onPressed);

  SettingsJournalCard::Props p = h.props();
  p.selectedTemplate = QStringLiteral("t1");
  h.show(std::move(p));
  EXPECT_EQ(h.card->templateField()->props().valueText, QStringLiteral("SOAP"));
  EXPECT_TRUE(h.card->templateTextInput()->isEnabled());
  QTest::mouseClick(h.card->resetTemplateButton(), Qt::LeftButton);
  QTest::mouseClick(h.card->saveTemplateButton(), Qt::LeftButton);
  EXPECT_EQ(h.calls, (QStringList{QStringLiteral("reset"), QStringLiteral("save template")}));
}

TEST(SettingsJournalCard, LoadingWinsOverAnErrorAndAnEmptyList) {
  JournalHost h;
  SettingsJournalCard::Props p = h.props();
  p.loadingClinics = true;
  p.clinicsError = QStringLiteral("Failed to fetch clinics");
  p.loadingTemplates = true;
  // The list is empty as well, so the status must come from the loading flag and not be taken for
  // a finished, empty result.
  p.templates = {};
  h.show(std::move(p));
  ASSERT_NE(h.card->clinicStatus(), nullptr);
  EXPECT_EQ(h.card->clinicStatus()->findChildren<PillButton*>().size(), 0);  // no "Retry" while loading
  EXPECT_EQ(h.card->clinicField(), nullptr);
  ASSERT_NE(h.card->templateStatus(), nullptr);
  EXPECT_EQ(h.card->templateField(), nullptr);

  // Starts from fresh props, so loading is off and the error alone decides: the retry button
  // appears.
  p = h.props();
  p.clinicsError = QStringLiteral("Failed to fetch clinics");
  h.show(std::move(p));
  ASSERT_NE(h.card->clinicStatus(), nullptr);
  EXPECT_EQ(h.card->clinicStatus()->findChildren<PillButton*>().size(), 1);
}

TEST(SettingsJournalCard, ChoosingClosesTheFieldBeforeTheCallback) {
  JournalHost h;
  SettingsJournalCard::Props p = h.props();
  // Which field is open is an input of the card, so the test opens the menu through the props.
  p.openField = QString::fromLatin1(SettingsJournalCard::kClinicField);
  h.show(std::move(p));
  KVField<QString>* clinics = h.card->clinicField();
  ASSERT_TRUE(spinUntil([&] { return clinics->isMenuShowing() && clinics->menu() && clinics->menu()->rows().size() == 2; }));
  QTest::mouseClick(clinics->menu()->rows()[1], Qt::LeftButton);
  EXPECT_EQ(h.calls, (QStringList{QStringLiteral("close"), QStringLiteral("clinic c2")}));

  h.calls.clear();
  p = h.props();
  p.openField = QString::fromLatin1(SettingsJournalCard::kTemplateField);
  h.show(std::move(p));
  KVField<std::optional<QString>>* templates = h.card->templateField();
  // Two rows for one template: the first is the choice of none, the second is "SOAP".
  ASSERT_TRUE(spinUntil([&] { return templates->isMenuShowing() && templates->menu() && templates->menu()->rows().size() == 2; }));
  QTest::mouseClick(templates->menu()->rows()[0], Qt::LeftButton);
  EXPECT_EQ(h.calls, (QStringList{QStringLiteral("close"), QStringLiteral("template none")}));

  // A tap on the other field: the open one closes on the press beside it, the other one toggles.
  h.calls.clear();
  // The template field is still open here, because the host only recorded its "close" and sent no
  // new props.
  QTest::mouseClick(h.card->clinicField(), Qt::LeftButton);
  EXPECT_EQ(h.calls, (QStringList{QStringLiteral("close"), QStringLiteral("toggle clinic")}));
}

}  // namespace

}  // namespace settings_journal_card_test
