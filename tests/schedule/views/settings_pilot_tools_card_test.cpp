// The pilot tools card in a small host that passes its inputs and records the buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>

#include "schedule/views/settings_pilot_tools_card.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/kv/kv_test_support.h"
#include "ui/settings_kit/pill_button.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_pilot_tools_card_test {

namespace {

// A test changes the card's state by building fresh props here and handing them to setProps. The
// callbacks of all those props write to the one `pressed` list, so it holds the presses in order
// until a test clears it.
struct PilotHost {
  kv_test::Host host{Brightness::Light, QSize(900, 700)};
  QStringList pressed;
  SettingsPilotToolsCard* card;

  PilotHost() {
    card = host.add(new SettingsPilotToolsCard(props(true, false, {})));
    host.show();
  }

  SettingsPilotToolsCard::Props props(bool canRun, bool busy, const QString& output) {
    // Each callback keeps the bare `name` pointer, which stays valid because the names are string
    // literals. It also keeps `this`, so the host must not be copied or moved while the card can
    // still call back.
    const auto record = [this](const char* name) { return [this, name] { pressed << QString::fromLatin1(name); }; };
    return {.canRun = canRun,
            .busy = busy,
            .output = output,
            .onProvision = record("provision"),
            .onRefreshContext = record("refresh"),
            .onDryRun = record("dryRun"),
            .onCreate = record("create"),
            .onForceReseed = record("forceReseed")};
  }
};

TEST(SettingsPilotToolsCard, ButtonsRunOnlyWhileTheToolsCanRunAndNothingRuns) {
  PilotHost h;
  QList<PillButton*> buttons = h.card->buttons();
  // Fatal, because the loop below indexes both lists up to 4.
  ASSERT_EQ(buttons.size(), 5);
  const QStringList labels{QStringLiteral("Provision analytics"), QStringLiteral("Refresh Tolbek context"),
                           QStringLiteral("Dry-run seed"), QStringLiteral("Create pilot data"), QStringLiteral("Force reseed")};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(buttons[i]->props().label, labels[i]);
    QTest::mouseClick(buttons[i], Qt::LeftButton);
  }
  EXPECT_EQ(h.pressed, (QStringList{QStringLiteral("provision"), QStringLiteral("refresh"), QStringLiteral("dryRun"),
                                    QStringLiteral("create"), QStringLiteral("forceReseed")}));
  EXPECT_EQ(h.card->enablingHint(), nullptr);
  EXPECT_EQ(h.card->progress(), nullptr);
  EXPECT_EQ(h.card->outputView(), nullptr);

  // Each case breaks one half of the condition: "busy" can run but has work going on, "cannot run"
  // is idle. The progress bar and the hint are therefore each seen once present and once absent.
  struct Case {
    const char* name;
    bool canRun, busy;
  };
  for (const Case& c : {Case{"busy", true, true}, Case{"cannot run", false, false}}) {
    SCOPED_TRACE(c.name);
    // Without this the five presses from the first part would still be in the list and the isEmpty
    // check would fail.
    h.pressed.clear();
    h.card->setProps(h.props(c.canRun, c.busy, {}));
    // The buttons are asked for again after setProps, so the test does not rely on the card
    // keeping the same button objects.
    for (PillButton* button : h.card->buttons()) {
      // The button must have no callback at all; the click then shows that nothing else records a
      // press either.
      EXPECT_FALSE(button->props().onPressed);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(h.pressed.isEmpty());
    EXPECT_EQ(h.card->progress() != nullptr, c.busy);
    EXPECT_EQ(h.card->enablingHint() != nullptr, !c.canRun);
  }
}

// The administrators' tools speak English whatever language the rest of the app shows.
TEST(SettingsPilotToolsCard, SpeaksEnglishInEveryLanguage) {
  for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    kv_test::Host host{Brightness::Light, QSize(900, 700)};
    // Installed before the card is created, so the card is built with this language already in
    // place.
    AppLocalizationsScope::install(host.root.get(), lookupAppLocalizations(code));
    // canRun is false because the hint checked below exists only in that state.
    auto* card = host.add(new SettingsPilotToolsCard({.canRun = false}));
    QStringList labels;
    for (PillButton* button : card->buttons()) labels << button->props().label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Provision analytics"), QStringLiteral("Refresh Tolbek context"),
                                   QStringLiteral("Dry-run seed"), QStringLiteral("Create pilot data"),
                                   QStringLiteral("Force reseed")}));
    auto* hint = qobject_cast<QLabel*>(card->enablingHint());
    ASSERT_NE(hint, nullptr);
    // Only the opening words are compared, so the rest of the sentence may change freely.
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("To enable these tools, sign in")));
  }
}

TEST(SettingsPilotToolsCard, TheOutputIsShownWholeAndSelectable) {
  PilotHost h;
  // The closing newline belongs to the test: a card that trimmed its output would fail the
  // comparison.
  const QString output = QStringLiteral("provisionClinicAnalytics failed: failed-precondition No tenant\n");
  h.card->setProps(h.props(true, false, output));
  QTextEdit* view = h.card->outputView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->toPlainText(), output);
  EXPECT_TRUE(view->isReadOnly());
  EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
  // QFont::family gives the family that was asked for, so the check holds even where that font is
  // not installed.
  EXPECT_EQ(view->font().family(), QStringLiteral("JetBrains Mono"));
}

}  // namespace

}  // namespace settings_pilot_tools_card_test
