// The Settings tab in a themed window (offscreen) over the document-database emulator, with the
// real cards: the sign-in lock, the columns by window width, the pilot tools card and the plan
// mode following their services, the open-field rule, the settings load (defaults, backfill, a
// refresh past its limit), the plain setting callbacks and their failed writes, the delivery
// settings, the join-request review, signing in and out, and a new user's values.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QTest>

#include "accounts/login/login_input_field.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "onboarding/setup_guide_dialog.h"
#include "onboarding/setup_guide_service.h"
#include "onboarding/tour_controller.h"
#include "scans/views/settings_scanned_documents_card.h"
#include "settings/settings_page.h"
#include "settings/settings_page_fixture.h"
#include "settings/settings_page_layout.h"
#include "settings/settings_plan_card.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_templates_repo.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "settings/settings_sign_in_lock.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/settings_card.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_page_test {

namespace {

// The number of the settings card a column entry shows ("01" … "10", "DEV").
QString numberOf(QWidget* entry) {
  // An entry is either the card itself or a wrapper around it, such as a SignInLock. The cast
  // comes first because findChild searches descendants and leaves out the object it is called on.
  if (auto* card = qobject_cast<SettingsCard*>(entry)) return card->props().number;
  auto* card = entry->findChild<SettingsCard*>();
  // An entry without a card gives "?", so that a wrong column shows up as a readable mismatch in
  // the comparison.
  return card ? card->props().number : QStringLiteral("?");
}

// The cards of a column, top to bottom.
QStringList columnNumbers(QWidget* column) {
  QList<QWidget*> entries;
  auto* layout = column->layout();
  for (int i = 0; i < layout->count(); ++i) {
    // Layout items that are spacers or nested layouts have no widget and are skipped.
    if (QWidget* w = layout->itemAt(i)->widget()) entries << w;
  }
  QStringList numbers;
  for (QWidget* w : entries) numbers << numberOf(w);
  return numbers;
}

class SettingsPageTest : public SettingsPageFixture {};

TEST_F(SettingsPageTest, SignedOutTheAccountCardsAreLockedAndSigningInUnlocksThem) {
  open();
  SettingsPageContent* content = page->content();
  // Asserted, since the checks after the loop use the first lock and the loop would pass silently
  // over an empty list.
  ASSERT_EQ(content->locks().size(), 5);
  for (SignInLock* lock : content->locks()) {
    SCOPED_TRACE(numberOf(lock).toStdString());
    EXPECT_FALSE(lock->isUnlocked());
    // The dimming and the disabling are both on the lock's child, not on the lock, so those are
    // what signing in has to undo.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(lock->child()->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.4);
    // No pointer and no keyboard focus reach the card.
    EXPECT_FALSE(lock->child()->isEnabled());
    ASSERT_TRUE(lock->pill());
    EXPECT_TRUE(lock->pill()->isVisible());
    EXPECT_EQ(lock->pill()->label().toUpper(), "SIGN IN TO EDIT");
    const QWidget* host = lock->pill()->parentWidget();
    // The lock and its pill are compared in the coordinates of the pill's parent, which mapTo
    // needs to be an ancestor of the lock.
    const int cardTop = lock->mapTo(host, QPoint(0, 0)).y();
    const QRect pill = lock->pill()->pillRect().translated(lock->pill()->pos());
    // The pill straddles the card's upper edge: with the card's top at 200, the pill's top is at
    // 190. The centres may differ by one pixel because QRect rounds them to whole numbers.
    EXPECT_EQ(pill.top(), cardTop - 10);
    EXPECT_NEAR(pill.center().x(), lock->mapTo(host, lock->rect().center()).x(), 1);
  }
  QStringList locked;
  for (SignInLock* lock : content->locks()) locked << numberOf(lock);
  EXPECT_EQ(locked, QStringList({"03", "04", "05", "06", "10"}));

  // A click on the locked scanned-documents row opens nothing.
  FieldRow* row = content->scannedDocumentsCard()->row();
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  // Nothing is expected to happen, so there is no event to wait for; the count must stay at zero
  // for 50 ms.
  EXPECT_TRUE(holdsFor(50, [&] { return scannedOpened == 0; }));

  signIn("u1", "dr@example.com");
  // Waits for the first lock alone. The loop then checks the others without waiting, so all of
  // them must unlock in the same step.
  ASSERT_TRUE(spinUntil([&] { return content->locks().first()->isUnlocked(); }));
  for (SignInLock* lock : content->locks()) {
    EXPECT_TRUE(lock->isUnlocked());
    EXPECT_FALSE(lock->pill());
    EXPECT_FALSE(lock->child()->graphicsEffect());
    EXPECT_TRUE(lock->child()->isEnabled());
  }
  // Uses the row fetched while signed out: unlocking must keep the card's widgets, not build new
  // ones.
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  EXPECT_TRUE(spinUntil([&] { return scannedOpened == 1; }));
}

TEST_F(SettingsPageTest, OneColumnBelow1120PixelsTwoFromThereAndAtMost1100Wide) {
  open();
  DesktopSettingsLayout* layout = page->content()->layoutView();
  // The last width with one column. Only the window is resized here, so the choice of columns has
  // to follow the window's width.
  window.window.resize(1119, 860);
  ASSERT_TRUE(spinUntil([&] { return layout->isNarrow(); }));
  EXPECT_FALSE(layout->rightColumn()->isVisibleTo(&window.window));
  // The single column is the left one followed by the right one, not the cards in number order:
  // "07" and "09" come before "04".
  EXPECT_EQ(columnNumbers(layout->leftColumn()),
            QStringList({"01", "02", "03", "07", "09", "04", "05", "06", "08", "10"}));

  window.window.resize(1120, 860);
  ASSERT_TRUE(spinUntil([&] { return !layout->isNarrow(); }));
  EXPECT_EQ(columnNumbers(layout->leftColumn()), QStringList({"01", "02", "03", "07", "09"}));
  EXPECT_EQ(columnNumbers(layout->rightColumn()), QStringList({"04", "05", "06", "08", "10"}));

  window.window.resize(1600, 860);
  // The page is widened along with the window, so that the content has room to reach its limit:
  // 1100 of 1600 pixels are used.
  page->resize(1600, 860);
  ASSERT_TRUE(spinUntil([&] { return layout->contentBox()->width() == 1100; }));
  // The box stays at the left edge of its parent; it is not centred in the spare width.
  EXPECT_EQ(layout->contentBox()->x(), 0);
  EXPECT_EQ(layout->leftColumn()->width(), layout->rightColumn()->width());
  EXPECT_EQ(layout->leftColumn()->y(), layout->rightColumn()->y());
}

TEST_F(SettingsPageTest, PilotToolsFollowDeveloperModeAndThePlanModeFollowsItsService) {
  seed("u1", DocMap{{"journalIntegration", "Tolbek"}});
  signIn("u1", "dr@example.com");
  open();
  // Waits for the stored integration first. Without it, the missing pilot card could just mean
  // that nothing had loaded yet.
  ASSERT_TRUE(spinUntil([&] { return page->state()->journalIntegration() == "Tolbek"; }));
  EXPECT_FALSE(page->content()->pilotToolsCard());

  developer.activate();
  ASSERT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard() != nullptr; }));
  EXPECT_EQ(columnNumbers(page->content()->layoutView()->rightColumn()),
            QStringList({"04", "05", "06", "08", "10", "DEV"}));

  // A mode chosen elsewhere reaches the plan card.
  runTask(planMode->setPlanMode(QStringLiteral("plus")));
  EXPECT_TRUE(spinUntil([&] { return page->content()->planCard()->props().planMode == "plus"; }));

  // After the page has gone, the services' changes reach nothing of it.
  delete page.data();
  // A connection left behind by the page would run on freed memory here. `page` is a QPointer and
  // is null after the delete, so the one in TearDown does nothing.
  runTask(planMode->setPlanMode(QStringLiteral("free")));
}

TEST_F(SettingsPageTest, OneDropdownIsOpenAtATime) {
  open();
  SettingsPageState* state = page->state();
  // Toggling the open field closes it, and toggling another one replaces it: a, a leaves none
  // open, while a, b leaves b.
  state->toggleField("a");
  state->toggleField("a");
  EXPECT_EQ(state->openFieldId(), std::nullopt);
  state->toggleField("a");
  state->toggleField("b");
  EXPECT_EQ(state->openFieldId(), "b");
  ASSERT_TRUE(spinUntil([&] { return page->content()->summariesCard()->props().openFieldId == "b"; }));
  state->closeField();
  // Counted after the first close, which may rebuild, so that the second close is measured on its
  // own.
  const int rebuilds = state->rebuilds();
  state->closeField();
  EXPECT_EQ(state->rebuilds(), rebuilds) << "nothing open: no rebuild";
}

TEST_F(SettingsPageTest, TheLoadFillsDefaultsAndBackfillsAMissingIntegrationOnce) {
  // `transcription` without a value means automatic language. `storedIntegration` is what the
  // user's document must hold after the load, not what the page shows.
  struct Case {
    const char* name;
    DocMap doc;
    std::optional<QString> transcription;
    QString deliveryEmail;
    std::optional<QString> storedIntegration;
  };
  // A missing language and an empty one differ. The first case has no transcriptionLanguage and
  // gets "sv"; the second records it without a value and stays automatic. The first also has no
  // delivery address, so the account's own is used.
  const QList<Case> cases{
      {"nothing recorded", DocMap{{"signatureName", "Dr Ek"}}, QStringLiteral("sv"), "dr@example.com",
       QStringLiteral("DizoduRorari")},
      {"automatic language, stored address, Tolbek",
       DocMap{{"journalIntegration", "Tolbek"},
              {"transcriptionLanguage", DocValue()},
              {"dizoduRorari", DocMap{{"deliveryEmail", "desk@example.com"}}}},
       std::nullopt, "desk@example.com", QStringLiteral("Tolbek")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new user for each case, u1 and u2, so that one case's stored values cannot satisfy the
    // next.
    const QString uid = QStringLiteral("u%1").arg(++n);
    seed(uid, c.doc);
    signIn(uid, "dr@example.com");
    open();
    // The address doubles as the sign that the load has been applied, after which the language can
    // be read without waiting.
    ASSERT_TRUE(spinUntil([&] { return page->state()->deliveryEmailController()->text() == c.deliveryEmail; }));
    EXPECT_EQ(page->state()->transcriptionLanguage(), c.transcription);
    // The backfill is a write that may end after the page has its values, so the document is
    // polled.
    EXPECT_TRUE(spinUntil([&] { return stored(uid).value("journalIntegration").toString() == c.storedIntegration; }));
    // open() overwrites `page` without deleting the earlier one, which would otherwise live on in
    // the window and keep following the services.
    delete page.data();
  }
  // The backfill must add its field to the document and leave the others in place.
  EXPECT_EQ(stored("u1").value("signatureName").toString(), "Dr Ek");
}

TEST_F(SettingsPageTest, ARefreshPastItsLimitOrFailingLeavesTheEarlierSettingsAndIsLogged) {
  seed("u1", DocMap{{"signatureName", "Old"}});
  signIn("u1", "dr@example.com");
  // Puts "Old" in the service's cache before "New" is stored. What the page shows then tells where
  // it came from.
  runTask(settings->refresh());
  seed("u1", DocMap{{"signatureName", "New"}});

  {
    SCOPED_TRACE("past the limit");
    // Starts before the page is opened, so that the load's message is caught. Each block has its
    // own capture and therefore counts a single line.
    LogCapture log;
    // services() copies the limit when open() calls it, so it must be set before that. One
    // millisecond is too short for a round trip to the emulator.
    refreshLimit = std::chrono::milliseconds(1);
    open();
    EXPECT_EQ(page->state()->signatureNameController()->text(), "Old");
    EXPECT_EQ(log.startingWith("Settings refresh timed out after 1 ms").size(), 1);
    // The refresh ends later and fills the cache; the page's values stay.
    ASSERT_TRUE(spinUntil([&] { return settings->cached() && settings->cached()->signatureName == "New"; }));
    EXPECT_TRUE(holdsFor(50, [&] { return page->state()->signatureNameController()->text() == "Old"; }));
    delete page.data();
  }
  {
    SCOPED_TRACE("failing");
    // Turns the read rule into a refusal as well, so the refresh itself fails for the page's
    // client.
    runTask(emulator->setRules(QString(kDenyWrites).replace("allow read: if true", "allow read: if false")));
    LogCapture log;
    refreshLimit = std::chrono::milliseconds(8000);
    open();
    // Depends on the block above: its late refresh replaced "Old" with "New" in the cache, and
    // that is what a failed refresh falls back to.
    EXPECT_EQ(page->state()->signatureNameController()->text(), "New") << "the cache of the earlier load";
    EXPECT_EQ(log.startingWith("Settings refresh failed: ").size(), 1);
  }
}

TEST_F(SettingsPageTest, SettingsSaveAndSayWhenAWriteFails) {
  seed("u1", DocMap{{"preferredSummaryLanguage", "sv"}, {"helpImproveEnabled", false}});
  signIn("u1", "dr@example.com");
  open();
  SettingsPageState* state = page->state();
  // The load has to be applied before anything is changed, or its values could replace the new
  // ones.
  ASSERT_TRUE(spinUntil([&] { return state->summaryLanguage() == "sv"; }));

  // Through the summaries card: stored, and said so.
  page->content()->summariesCard()->props().onSelect(QStringLiteral("de"));
  EXPECT_TRUE(snackShown("Preferred language saved"));
  // Read once without polling, as the message is expected only after the write has gone through.
  EXPECT_EQ(stored("u1").value("preferredSummaryLanguage").toString(), "de");

  // A blank signature stores none and leaves the display name; a new one is copied once.
  runTask(state->commitSignatureName(QStringLiteral("   ")));
  EXPECT_TRUE(stored("u1").value("signatureName").isNull());
  runTask(state->commitSignatureName(QStringLiteral(" Dr Ek ")));
  // The name is trimmed before it is stored and copied: " Dr Ek " becomes "Dr Ek". The single
  // entry in `displayNames` also shows that the blank name was not passed on.
  EXPECT_EQ(stored("u1").value("signatureName").toString(), "Dr Ek");
  EXPECT_EQ(displayNames, QStringList({"Dr Ek"}));

  // Writes refused from now on.
  runTask(emulator->setRules(kDenyWrites));
  runTask(state->changeSummaryLanguage(QStringLiteral("fr")));
  EXPECT_EQ(state->summaryLanguage(), "de") << "back to the stored value";
  // snackShown looks past the last message it found, so the same text expected four times here
  // needs four separate snack bars.
  EXPECT_TRUE(snackShown("Could not save the setting."));

  // After a refused write the settings behave differently: the summary language and this consent
  // go back, while the transcription language and the signature text below keep the new value.
  runTask(state->changeHelpImprove(true));
  EXPECT_FALSE(state->helpImproveEnabled()) << "a consent not stored is not shown as given";
  EXPECT_FALSE(state->savingHelpImprove());
  EXPECT_TRUE(snackShown("Could not save the setting."));

  runTask(state->changeTranscriptionLanguage(QStringLiteral("en")));
  EXPECT_EQ(state->transcriptionLanguage(), "en") << "kept on the device";
  EXPECT_TRUE(snackShown("Could not save the setting."));

  state->signatureNameController()->setText(QStringLiteral("Dr Berg"));
  runTask(state->commitSignatureName(QStringLiteral("Dr Berg")));
  EXPECT_EQ(state->signatureNameController()->text(), "Dr Berg") << "kept for another try";
  EXPECT_TRUE(snackShown("Could not save the setting."));
  // The display name is copied only after the signature is stored, so the refused "Dr Berg" must
  // not appear here.
  EXPECT_EQ(displayNames, QStringList({"Dr Ek"}));
}

// Consent is never assumed: a user who never chose sees the training-data switch off, from the
// page's first picture to the loaded one; a stored choice is shown as stored.
TEST_F(SettingsPageTest, TheTrainingDataSwitchShowsOnlyWhatTheUserChose) {
  struct Case {
    const char* name;
    DocMap doc;
    bool shown;
  };
  const Case cases[] = {
      {"never chose", DocMap{{"signatureName", "Dr Ek"}}, false},
      {"chose yes", DocMap{{"signatureName", "Dr Ek"}, {"helpImproveEnabled", true}}, true},
      {"chose no", DocMap{{"signatureName", "Dr Ek"}, {"helpImproveEnabled", false}}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString uid = QStringLiteral("consent%1").arg(++n);
    seed(uid, c.doc);
    signIn(uid, "dr@example.com");
    // Empties the cache left by the case before, so that the switch cannot start from another
    // user's choice.
    settings->clear();
    // Built by hand because open() runs the event loop until the cards are shown, and the state
    // has to be looked at before any answer arrives.
    page = new SettingsPage(services(), &window.window);
    EXPECT_FALSE(page->state()->helpImproveEnabled()) << "before anything is read";
    page->setGeometry(window.window.rect());
    page->show();
    ASSERT_TRUE(spinUntil([&] { return !page->state()->loading() && page->content(); }));
    EXPECT_EQ(page->state()->helpImproveEnabled(), c.shown);
    // The plan card or its row may not exist yet, so both are looked up again, with null checks,
    // on every try.
    ASSERT_TRUE(spinUntil([&] {
      SettingsSwitchRow* row = page->content()->planCard() ? page->content()->planCard()->helpImproveRow() : nullptr;
      return row && row->props().value == c.shown;
    }));
    // Opening the page must not turn "never chose" into a stored false: the field exists
    // afterwards only where the case seeded it.
    EXPECT_EQ(stored(uid).contains("helpImproveEnabled"), c.doc.contains("helpImproveEnabled")) << "nothing written";
    delete page.data();
  }
}

// The settings load restores the health form: a default selection is published only when the
// user settings were read, so that a read that failed never publishes the built-in form over the
// clinic's.
TEST_F(SettingsPageTest, TheLoadPublishesADefaultFormOnlyWhenTheSettingsWereRead) {
  HealthFormTemplate clinic = HealthFormTemplate::fromJson({{"id", "clinic"}, {"name", "Clinic form"}});
  // `selected` is what the page shows and `publishedAfter` what the user's document holds at the
  // end. They part in the unreadable cases, where the page falls back to the built-in form without
  // publishing it.
  struct Case {
    const char* name;
    bool clinicPublished;
    bool readable;
    QString selected;
    QString publishedAfter;  // empty: none
  };
  const Case cases[] = {
      {"read, the clinic's form", true, true, "clinic", "clinic"},
      {"read, no form", false, true, kDefaultEuHealthDeclarationId, kDefaultEuHealthDeclarationId},
      {"unreadable, the clinic's form", true, false, kDefaultEuHealthDeclarationId, "clinic"},
      {"unreadable, no form", false, false, kDefaultEuHealthDeclarationId, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens reads and writes again, as an earlier case may have closed reads, and the clinic's
    // form below is saved through the client that the rules apply to.
    runTask(emulator->setRules(QString(kDenyWrites).replace("allow write: if false", "allow write: if true")));
    const QString uid = QStringLiteral("forms%1").arg(++n);
    seed(uid, DocMap{{"signatureName", "Dr Ek"}});
    signIn(uid, "dr@example.com");
    // With cached settings the load could succeed without a read, and the unreadable cases would
    // test nothing.
    settings->clear();
    if (c.clinicPublished) {
      ASSERT_TRUE(runTask(UsersRepo(usersOptions()).saveHealthDeclarationTemplateForCurrentUser(clinic)));
    }
    if (!c.readable) {
      // Reads are refused but writes stay allowed. A mistaken publish would therefore succeed and
      // be seen; with writes refused too, the rules would hide it.
      runTask(emulator->setRules(QString(kDenyWrites)
                                     .replace("allow read: if true", "allow read: if false")
                                     .replace("allow write: if false", "allow write: if true")));
    }
    SettingsPage::Services s = services();
    // The base services have no form restoring, so it is added here with the same user,
    // preferences and settings service as the rest.
    s.state.healthForms.forms.emplace(HealthFormTemplatesRepo([this] { return user.uid(); }, &prefs),
                                      UsersRepo(usersOptions()), settings.get());
    open(s);
    ASSERT_TRUE(spinUntil([&] { return !page->state()->loading(); }));
    ASSERT_TRUE(spinUntil([&] { return page->state()->selectedFormId().has_value(); }));
    EXPECT_EQ(page->state()->selectedFormId(), c.selected);
    // Reads through the owner's client, which the rules do not bind, so it works in the unreadable
    // cases too. With no form published it gives an empty string.
    const auto publishedId = [&] {
      const DocMap doc = stored(uid);
      return doc.value("healthDeclarationTemplate").toMap().value("id").toString();
    };
    EXPECT_TRUE(spinUntil([&] { return publishedId() == c.publishedAfter; }));
    // In three cases the expected value is there from the start and the wait above passes at once.
    // Holding it for 300 ms catches a publish that comes late.
    EXPECT_TRUE(holdsFor(300, [&] { return publishedId() == c.publishedAfter; })) << publishedId().toStdString();
    delete page.data();
  }
}

TEST_F(SettingsPageTest, DeliverySettingsNeedAnAddressOnlyWhenSomethingIsSent) {
  signIn("u1", "dr@example.com");
  open();
  SettingsPageState* state = page->state();
  ASSERT_TRUE(spinUntil([&] { return state->deliveryEmailController()->text() == "dr@example.com"; }));

  // With one of the two switches on, an address is required, and blanks count as none. The save
  // stops before writing, so the document gets no dizoduRorari entry.
  state->setDeliveryForTesting(false, true, QStringLiteral("  "));
  runTask(state->saveDizoduRorariSettings());
  EXPECT_TRUE(snackShown("Please enter a destination email"));
  EXPECT_FALSE(stored("u1").contains("dizoduRorari"));

  state->setDeliveryForTesting(false, false, QString());
  runTask(state->saveDizoduRorariSettings());
  EXPECT_TRUE(snackShown("DizoduRorari settings saved"));
  EXPECT_FALSE(state->savingDeliverySettings());
  const DocMap delivery = stored("u1").value("dizoduRorari").toMap();
  // With both switches off the empty address is accepted and stays empty; the account's own
  // address is not put in its place.
  EXPECT_EQ(delivery.value("deliveryEmail").toString(), "");
  EXPECT_EQ(delivery.value("sendSummariesToEmail").toBool(), false);

  runTask(emulator->setRules(kDenyWrites));
  state->setDeliveryForTesting(true, false, QStringLiteral("desk@example.com"));
  // Unlike the plain settings, this save passes the failure on to its caller besides showing it,
  // and the busy flag must be cleared on that path too.
  EXPECT_ANY_THROW(runTask(state->saveDizoduRorariSettings()));
  EXPECT_TRUE(snackShown("Could not save the setting."));
  EXPECT_FALSE(state->savingDeliverySettings());
}

TEST_F(SettingsPageTest, AJoinRequestReviewIsBusyWhileItRunsAndSaysItsOutcome) {
  signIn("admin", "admin@example.com");
  open();
  runTask(page->state()->reviewOrganizationRequest(true, QStringLiteral("org1"), QStringLiteral("t1")));
  EXPECT_EQ(calls, QStringList({"reviewOrganizationAccessRequest"}));
  // The fixture's fake call copies the set of reviews under way while it runs. That is how the
  // busy state is seen, since runTask returns after it has been cleared.
  EXPECT_TRUE(reviewingDuringCall.contains("t1"));
  EXPECT_TRUE(page->state()->reviewingRequests().isEmpty());
  EXPECT_TRUE(snackShown("User approved."));

  // Makes the fake call throw. The review has to catch that itself: runTask would pass an
  // exception on and end the test.
  failCalls = true;
  runTask(page->state()->reviewOrganizationRequest(false, QStringLiteral("org1"), QStringLiteral("t2")));
  EXPECT_TRUE(snackShown("Could not update the access request."));
  EXPECT_TRUE(page->state()->reviewingRequests().isEmpty());
}

TEST_F(SettingsPageTest, SignOutAndAnotherUserLeaveNothingOfThePreviousUser) {
  seed("a", DocMap{{"signatureName", "Dr A"},
                   {"tolbekApiKey", "key-of-a"},
                   {"dizoduRorari", DocMap{{"deliveryEmail", "a@clinic.se"}}}});
  seed("b", DocMap{{"signatureName", "Dr B"}});
  signIn("a", "a@example.com");
  open();
  SettingsPageState* state = page->state();
  ASSERT_TRUE(spinUntil([&] { return state->signatureNameController()->text() == "Dr A"; }));
  // Checked without waiting, so the load must fill the name and the key in the same step.
  EXPECT_EQ(state->apiKeyController()->text(), "key-of-a");

  // The account card's button signs out.
  page->content()->accountCard()->props().onAuthButton(true);
  // The button's argument says whether someone is signed in: true signs out, while false opens the
  // sign-in dialog, as a later test does.
  EXPECT_TRUE(snackShown("Signed out"));
  ASSERT_TRUE(spinUntil([&] { return !page->content()->locks().first()->isUnlocked(); }));
  // `state` is still the object from before: signing out empties its fields and does not replace
  // it.
  EXPECT_EQ(state->signatureNameController()->text(), "");
  EXPECT_EQ(state->apiKeyController()->text(), "");
  EXPECT_EQ(state->deliveryEmailController()->text(), "");

  // The next user sees their own settings, never the previous user's address.
  signIn("b", "b@example.com");
  ASSERT_TRUE(spinUntil([&] { return state->signatureNameController()->text() == "Dr B"; }));
  EXPECT_EQ(state->deliveryEmailController()->text(), "b@example.com");
  EXPECT_EQ(state->apiKeyController()->text(), "");
}

TEST_F(SettingsPageTest, ALoadStartedForOneUserAppliesNothingOnceAnotherIsSignedIn) {
  seed("a", DocMap{{"signatureName", "Dr A"}});
  seed("b", DocMap{{"signatureName", "Dr B"}});
  signIn("a", "a@example.com");
  runTask(settings->refresh());  // the first user's settings are in the cache
  // Built by hand, since open() would run the event loop and let the first user's load finish
  // before the switch.
  page = new SettingsPage(services(), &window.window);
  QStringList seen;
  // Notes the name at each change, so that even a short showing of "Dr A" is caught after "Dr B"
  // has replaced it.
  QObject::connect(page->state(), &SettingsPageState::changed, page,
                   [&] { seen << page->state()->signatureNameController()->text(); });
  // Another user before the first load has had an answer.
  signIn("b", "b@example.com");
  ASSERT_TRUE(spinUntil([&] { return page->state()->signatureNameController()->text() == "Dr B"; }))
      << seen.join(u',').toStdString() << " cached: " << settings->cached().value_or(UserSettingsData{}).signatureName.value_or("none").toStdString();
  // Leaves time for a late answer to the first user's load, which must not overwrite the second
  // user's name.
  EXPECT_TRUE(holdsFor(100, [&] { return page->state()->signatureNameController()->text() == "Dr B"; }));
  EXPECT_FALSE(seen.contains("Dr A")) << seen.join(u',').toStdString();
}

TEST_F(SettingsPageTest, TheSignInDialogClosedWithoutSigningInStillReloads) {
  open();
  // Taken before the dialog opens, as the base for the two rebuilds expected after it closes.
  const int rebuilds = page->state()->rebuilds();
  page->content()->accountCard()->props().onAuthButton(false);
  ModalOverlay* modal = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    modal = ModalOverlay::find(&window.window, QString::fromLatin1(LoginPage::kOverlayName));
    return modal != nullptr;
  }));
  // The cast relies on the overlay found by this name holding a LoginPage. The sign-in must be
  // optional here, or the dialog could not be closed without one.
  EXPECT_FALSE(static_cast<LoginPage*>(modal->content())->frame()->requireSignIn());
  modal->close();
  // The dialog's end rebuilds, and the load that follows (signed out) rebuilds again.
  EXPECT_TRUE(spinUntil([&] { return page->state()->rebuilds() >= rebuilds + 2; }));
}

TEST_F(SettingsPageTest, ClosingTheTabDuringALoadChangesNothingAfterwards) {
  seed("u1", DocMap{{"signatureName", "Dr Ek"}});
  signIn("u1", "dr@example.com");
  page = new SettingsPage(services(), &window.window);
  ASSERT_TRUE(page->state()->loading());
  // The constructor has already started the load. The settings service belongs to the fixture, so
  // the refresh goes on without the page and must not touch it when it ends.
  delete page.data();
  // The refresh ends after the page has gone: nothing is shown.
  ASSERT_TRUE(spinUntil([&] { return settings->cached().has_value(); }));
  EXPECT_TRUE(holdsFor(50, [&] { return snacks()->currentText().isEmpty(); }));
}

TEST_F(SettingsPageTest, ReplayingTheWalkthroughStartsTheTourAlsoAfterAnOptOut) {
  // Opts out and ends the tour before the page exists, so that the phase seen below can only come
  // from the tap.
  tour->setDontShowAgain(true);
  tour->endTour();
  open();
  FieldRow* row = page->content()->helpCard()->tourRow();
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  // Either phase counts as started; which of the two comes first is left open.
  EXPECT_TRUE(spinUntil([&] { return tour->phase() == TourPhase::running || tour->phase() == TourPhase::voice; }));
}

TEST_F(SettingsPageTest, TheSetupGuideRowOpensTheGuideAlsoWhenItWasCompleted) {
  SetupGuideService::instance().markCompleted();
  open();
  FieldRow* row = page->content()->helpCard()->setupGuideRow();
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  ModalOverlay* guide = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    guide = ModalOverlay::find(&window.window, QString::fromLatin1(SetupGuideDialog::kOverlayName));
    return guide != nullptr;
  }));
  // Waits for the overlay to be gone, so that the test ends with the guide really closed and not
  // just asked to close.
  guide->close();
  EXPECT_TRUE(spinUntil([&] {
    return ModalOverlay::find(&window.window, QString::fromLatin1(SetupGuideDialog::kOverlayName)) == nullptr;
  }));
}

TEST_F(SettingsPageTest, ASignInThroughTheShellsPromptLoadsThatUsersSettings) {
  seed("u1", DocMap{{"signatureName", "Dr Ek"}});
  // Connects the dialog's fake sign-in to the fixture's user, so that a click in the dialog signs
  // in "u1" with the typed address. The password is ignored, which is why none is typed below.
  window.auth.signIn = [this](QString email, QString) -> Task<void> {
    user.signIn({QStringLiteral("u1"), email, std::nullopt});
    co_return;
  };
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  HomeScaffold::Services shellServices;
  shellServices.users = usersOptions();
  shellServices.loginDependencies = &window.deps;
  shellServices.loginAuth = &window.auth;
  shellServices.journalIntegration = [&] { return journal.stream(); };
  // Only the settings tab gets a real page. It belongs to the shell and is not stored in the
  // fixture's `page`.
  shellServices.makePage = [this](ShellTabId id, QWidget* parent) -> QWidget* {
    return id == ShellTabId::settings ? new SettingsPage(services(), parent) : nullptr;
  };
  // Owned here although the window is its Qt parent: it is destroyed at the end of the test,
  // before `journal`, which its services refer to, and Qt then takes it off the window's list of
  // children.
  std::unique_ptr<HomeScaffold> shell(new HomeScaffold(shellServices, &window.window));
  shell->setGeometry(window.window.rect());
  shell->show();

  ModalOverlay* modal = nullptr;
  // Nobody is signed in, so the shell brings up the login by itself; the test opens no dialog.
  ASSERT_TRUE(spinUntil([&] {
    modal = ModalOverlay::find(&window.window, QString::fromLatin1(LoginPage::kOverlayName));
    return modal != nullptr;
  }));
  auto* login = static_cast<LoginPage*>(modal->content());
  QTest::keyClicks(login->findChild<LoginInputField*>("signInEmail"), "dr@example.com");
  QTest::mouseClick(login->findChild<QAbstractButton*>("signInButton"), Qt::LeftButton);
  // The shell must have taken in the new user before the journal state is sent and the tab is
  // chosen.
  ASSERT_TRUE(spinUntil([&] { return shell->userState() && shell->userState()->isSignedIn; }));
  journal.add({true, QStringLiteral("DizoduRorari")});

  shell->selectTabByName(QStringLiteral("settings"));
  auto* settingsPage = qobject_cast<SettingsPage*>(shell->page(ShellTabId::settings));
  ASSERT_TRUE(settingsPage);
  SettingsPageState* state = settingsPage->state();
  ASSERT_TRUE(spinUntil([&] { return settingsPage->content() && state->signatureNameController()->text() == "Dr Ek"; }));
  EXPECT_EQ(state->deliveryEmailController()->text(), "dr@example.com");
  EXPECT_TRUE(settingsPage->content()->locks().first()->isUnlocked());

  // Saving the delivery settings keeps the account's address.
  runTask(state->saveDizoduRorariSettings());
  // No delivery address was seeded for this user. The stored one is the address typed at the
  // prompt, filled in by the load and kept by the save.
  EXPECT_EQ(stored("u1").value("dizoduRorari").toMap().value("deliveryEmail").toString(), "dr@example.com");
}

}  // namespace

}  // namespace settings_page_test
