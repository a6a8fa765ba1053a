// The enrolment page and the voice profile card as widgets (offscreen), with scripted services:
// their texts, states, dialog, snack bars and the developer threshold slider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QLayout>
#include <QSlider>

#include "base/text/bidi_text.h"
#include "recording/enrollment_fakes.h"
#include "recording/views/voice_enrollment_page.h"
#include "recording/views/voice_enrollment_steps.h"
#include "recording/views/voice_profile_card.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/circular_progress_indicator.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_enrollment_views_test {

using namespace enrollment_fakes;

namespace {

// A window with a theme, a catalogue and a snack messenger, as the root view gives them.
struct Host {
  explicit Host(const QString& language = QStringLiteral("en")) {
    // Theme and texts go onto the window before a test adds its page or card, so those find them
    // through their parent.
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(language));
    window.resize(900, 700);
    messenger = new SnackMessenger(&window);
    window.show();
  }
  // Pages and cards are made as children of this window, which deletes those still there when the
  // host goes out of scope.
  QWidget window;
  SnackMessenger* messenger;
};

// Whether nothing between `w` and `root` was hidden on purpose (a replaced view is hidden at once
// and deleted on the next turn; a new one is shown on the next turn).
bool current(const QWidget* w, const QWidget* root) {
  // Walks up the parents and stops before `root`, so whether the root itself is shown makes no
  // difference.
  for (const QWidget* p = w; p && p != root; p = p->parentWidget())
    if (p->isHidden() && p->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
  return true;
}
// Returns the last match that is still current, or null. A plain findChild could return the
// replaced view's widget, which keeps its name until it is deleted.
template <typename T = KvButton>
T* find(const QWidget* root, const char* name) {
  T* found = nullptr;
  for (T* w : root->findChildren<T*>(QString::fromLatin1(name)))
    if (current(w, root)) found = w;
  return found;
}
// A missing label gives an empty string, so a comparison with an expected text fails instead of
// reading through null.
QString labelText(const QWidget* root, const char* name) {
  const auto* label = find<KvLabel>(root, name);
  return label ? label->text() : QString();
}

// Only the fields the card tests rely on are filled in. The day is fixed so that the date shown
// can be compared as text.
VoiceProfile profileMadeOn(QDate day, double threshold = 0.42) {
  VoiceProfile p;
  p.profileId = QStringLiteral("profile-1");
  p.modelId = QStringLiteral("titanet_small");
  p.suggestedThreshold = threshold;
  p.createdAt = PreciseDateTime(QDateTime(day, QTime(9, 30)));
  return p;
}

}  // namespace

// ---- the page ----

TEST(VoiceEnrollmentPage, EachTakeHasItsTitlePromptAndOnlyTheSecondTheTip) {
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  const auto sv = lookupAppLocalizations(QStringLiteral("sv"));
  struct Case {
    int index;
    bool verifying;
    const char* title;
    const char* instructionStart;
    bool tip;
  };
  // The index counts from 0 and the title from 1, so index 1 reads "Recording 2 of 4". The last
  // row repeats index 3 with verifying set, which must win over the index.
  const std::vector<Case> cases{
      {0, false, "Recording 1 of 4", "Read the text aloud", false},
      {1, false, "Recording 2 of 4", "Read the text aloud", true},
      {2, false, "Recording 3 of 4", "Read the text aloud", false},
      {3, false, "Recording 4 of 4", "Speak freely", false},
      {3, true, "Verification", "Read one last sentence", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto texts = VoiceEnrollmentPage::takeTexts(c.index, c.verifying, *en);
    EXPECT_EQ(texts.title, QString::fromUtf8(c.title));
    // Only the start is compared, as it is enough to tell the reading, free speech and
    // verification instructions apart.
    EXPECT_TRUE(texts.instruction.startsWith(QString::fromUtf8(c.instructionStart)));
    EXPECT_EQ(texts.tip.has_value(), c.tip);
  }
  EXPECT_EQ(VoiceEnrollmentPage::takeTexts(3, false, *en).prompt,
            QStringLiteral("Describe a typical workday at the clinic in your own words."));
  EXPECT_EQ(VoiceEnrollmentPage::takeTexts(1, false, *sv).title, QStringLiteral("Inspelning 2 av 4"));
}

TEST(VoiceEnrollmentPage, TheVerdictAndTheErrorTexts) {
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  const auto sv = lookupAppLocalizations(QStringLiteral("sv"));
  // 0.55 is the lowest score that counts as verified; 0.54 already gets the low margin text.
  EXPECT_EQ(VoiceEnrollmentDoneStep::verdict(0.55, *en), QStringLiteral("Voice profile verified (match 0.55)."));
  EXPECT_EQ(VoiceEnrollmentDoneStep::verdict(0.54, *en),
            QStringLiteral("Low margin (match 0.54) — the profile works, but consider re-recording in a quieter room."));
  // Without a score the verdict is worded as a match of 0.00, so it falls on the low margin side.
  EXPECT_EQ(VoiceEnrollmentDoneStep::verdict(std::nullopt, *sv),
            QStringLiteral("Låg marginal (matchning 0.00) — profilen fungerar, men överväg att spela in igen i en tystare miljö."));
  // The score is rounded for display: 0.389 appears as 0.39.
  EXPECT_EQ(enrollmentErrorText(EnrollmentError{.kind = EnrollmentError::Kind::weakMatch, .score = 0.389}, *en),
            QStringLiteral("The match was too weak (0.39). Try again in a quieter room."));
  EXPECT_EQ(enrollmentErrorText(EnrollmentError{.kind = EnrollmentError::Kind::tooLittleSpeech}, *sv),
            QStringLiteral("För lite tal fångades upp — försök igen."));
  // 40 times 1048576 plus 524288 bytes is 40.5 units of 1048576 bytes, and the half is rounded up
  // to 41.
  EXPECT_EQ(VoiceEnrollmentPreparingStep::megabytes(40 * 1048576 + 524288), 41);
}

TEST(VoiceEnrollmentPage, TheStepViewsFollowTheFlow) {
  Host host;
  auto recorderLog = std::make_shared<RecorderLog>();
  auto profile = std::make_shared<ProfileLog>();
  // Without the closed gate preparation could be over before the test has looked at its view.
  profile->acquireGate.emplace();
  auto r = std::make_unique<ScriptedRecorder>(recorderLog);
  // Kept because the page takes over the controller, and the controller the recorder; the test
  // still needs it to send progress.
  ScriptedRecorder* recorder = r.get();
  auto* page = new VoiceEnrollmentPage(std::make_unique<VoiceEnrollmentController>(std::move(r), services(profile)),
                                       &host.window);
  page->resize(host.window.size());
  page->show();

  EXPECT_EQ(page->stepView()->objectName(), QStringLiteral("enrollmentConsent"));
  // A real click on the checkbox, so the check that follows covers the way from the widget to the
  // controller.
  find<QCheckBox>(page, "consentBackup")->click();
  EXPECT_TRUE(page->controller().cloudBackup());
  find(page, "consentAccept")->click();
  // The view is replaced while the event loop runs, so after each button the test waits for the
  // new view's name.
  ASSERT_TRUE(spinUntil([&] { return page->stepView()->objectName() == u"enrollmentPreparing"; }));
  EXPECT_EQ(labelText(page, "preparingLine"), QStringLiteral("Downloading voice model (40 MB)…"));

  profile->acquireGate->open();
  ASSERT_TRUE(spinUntil([&] { return page->stepView()->objectName() == u"enrollmentTake"; }));
  EXPECT_EQ(labelText(page->stepView(), "takeTitle"), QStringLiteral("Recording 1 of 4"));
  // Done is offered only while recording, so its appearance later marks that the take has started.
  EXPECT_FALSE(find(page->stepView(), "takeDone"));
  find(page->stepView(), "takeRecord")->click();
  ASSERT_TRUE(spinUntil([&] { return find(page->stepView(), "takeDone") != nullptr; }));
  EXPECT_TRUE(find(page->stepView(), "takeRedo"));

  // Progress is set directly on the recorder. 3.4 s is far below the 12 s target, so the watcher
  // does not end the take, and the line shows it as 3.
  recorder->progress.set({.speechSeconds = 3.4, .level = 1.0, .clipping = true});
  EXPECT_EQ(labelText(page->stepView(), "speechLine"), QStringLiteral("Recorded speech: 3 of 12 s"));
  EXPECT_EQ(labelText(page->stepView(), "levelWarning"), QStringLiteral("Clipping — lower your voice or move back"));
  // The same speech with another level flag: the warning must change from clipping to weak signal.
  recorder->progress.set({.speechSeconds = 3.4, .level = 0.01, .tooQuiet = true});
  EXPECT_EQ(labelText(page->stepView(), "levelWarning"), QStringLiteral("Weak signal — speak closer to the microphone"));

  // Done with too little speech: the error box, and the same prompt.
  recorderLog->nextTakes.push_back(take(2));
  find(page->stepView(), "takeDone")->click();
  ASSERT_TRUE(spinUntil([&] { return page->stepView()->findChild<VoiceEnrollmentErrorBox*>() != nullptr; }));
  EXPECT_EQ(page->stepView()->findChild<VoiceEnrollmentErrorBox*>()->text(),
            QStringLiteral("Too little speech was captured — please try again."));
  // A refused take keeps its number, so the title still names the first recording.
  EXPECT_EQ(labelText(page->stepView(), "takeTitle"), QStringLiteral("Recording 1 of 4"));
  // Deleting the page by hand takes it out of its parent, so the host does not delete it again.
  // The controller goes with it and returns its worker reference.
  delete page;
  EXPECT_EQ(profile->releases, 1);
}

TEST(VoiceEnrollmentPage, OnlyCloseFromTheDoneStepCompletesTheEnrolment) {
  struct Case {
    const char* how;
    bool finish;             // reach the done step first
    const char* button;      // what closes the page
    // Leaving early yields no value at all rather than false; only a completed enrolment yields
    // true.
    std::optional<bool> result;
  };
  const std::vector<Case> cases{
      {"back", false, "enrollmentBack", std::nullopt},
      {"cancel", false, "consentCancel", std::nullopt},
      {"close after done", true, "doneClose", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Host host;
    auto profile = std::make_shared<ProfileLog>();
    for (float m : {0.1f, 0.2f, 0.3f, 0.4f}) profile->embeddingsByMarker[m] = {1.0f, 0.0f};
    // 0.7 is above both the 0.40 needed to save and the 0.55 needed for the verified text.
    profile->embeddingsByMarker[0.9f] = ProfileLog::scoring(0.7);
    auto recorderLog = std::make_shared<RecorderLog>();
    VoiceEnrollmentPage::ControllerFactory factory = [&] {
      return std::make_unique<VoiceEnrollmentController>(std::make_unique<ScriptedRecorder>(recorderLog),
                                                         services(profile));
    };
    // Shared between the test and the detached coroutine, so it exists for as long as either of
    // them needs it.
    struct Outcome {
      bool done = false;
      std::optional<bool> result;
    };
    auto outcome = std::make_shared<Outcome>();
    // Captures nothing and takes all it needs as parameters: those are copied into the coroutine
    // frame, while captures would live in the lambda object.
    auto opening = [](Task<std::optional<bool>> t, std::shared_ptr<Outcome> o) -> Task<void> {
      o->result = co_await std::move(t);
      o->done = true;
    };
    // Opening completes only when the page closes, so it is detached here and its result is
    // collected in the outcome.
    detach(opening(VoiceEnrollmentPage::open(&host.window, factory), outcome), "test: open");
    VoiceEnrollmentPage* page = host.window.findChild<VoiceEnrollmentPage*>();
    ASSERT_TRUE(page);
    if (c.finish) {
      runTask(page->controller().onConsent());
      // The first four markers are the takes and 0.9 is the verification. 12 s satisfies the
      // minimum of both kinds.
      for (float m : {0.1f, 0.2f, 0.3f, 0.4f, 0.9f}) {
        recorderLog->nextTakes.push_back(take(12, m));
        runTask(page->controller().startTake());
        runTask(page->controller().finishTake());
      }
      ASSERT_EQ(page->controller().step(), EnrollmentStep::done);
      EXPECT_EQ(labelText(page, "doneVerdict"), QStringLiteral("Voice profile verified (match 0.70)."));
      // The threshold is calculated from the embeddings, so only the start of its text is fixed.
      EXPECT_TRUE(labelText(page, "doneThreshold").startsWith(QStringLiteral("threshold 0.")));
    }
    // Looked up as QAbstractButton so that buttons of different classes are found by name. The
    // wait is for the done view, which may not have replaced the former one yet.
    ASSERT_TRUE(spinUntil([&] { return find<QAbstractButton>(page, c.button) != nullptr; }));
    find<QAbstractButton>(page, c.button)->click();
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->result, c.result);
    // The result can arrive before the page is deleted, so its removal is waited for separately.
    EXPECT_TRUE(spinUntil([&] { return host.window.findChild<VoiceEnrollmentPage*>() == nullptr; }));
  }
}

// ---- the card ----

namespace {

// Stands in for everything the card asks of the app, with its state in plain fields: a test sets
// the answers before the card needs them and reads the counters and recorded values afterwards.
struct CardServices {
  ValueNotifier<std::optional<VoiceProfile>> profile;
  ValueNotifier<bool> deletionPending{false};
  bool cloudCopy = false;
  bool developer = false;
  // Empty means no override, so the profile's own threshold applies.
  std::optional<double> storedOverride;
  // Keeps every call in order, including an empty value, which stands for removing the override.
  std::vector<std::optional<double>> overridesSet;
  std::optional<VoiceProfile> restorable;
  bool revokeReachesCloud = true;
  int revokes = 0;
  // When set, the deletion waits on this gate, which lets a test look at the card while it is
  // busy.
  std::optional<Gate> revokeGate;
  std::optional<bool> enrollmentResult;
  int enrollments = 0;

  // The lambdas capture `this` and the notifiers are passed by address, so the object must not be
  // moved or copied elsewhere while the card is using them.
  VoiceProfileCard::Services make() {
    return VoiceProfileCard::Services{
        .profile = &profile,
        .cloudDeletionPending = &deletionPending,
        .ensureLoaded = [this]() -> Task<std::optional<VoiceProfile>> { co_return profile.value(); },
        .cloudRestoreAvailable = [this]() -> Task<bool> { co_return !profile.value() && cloudCopy; },
        .thresholdOverride = [this]() -> Task<std::optional<double>> { co_return storedOverride; },
        .setThresholdOverride = [this](std::optional<double> t) -> Task<void> {
          overridesSet.push_back(t);
          storedOverride = t;
          co_return;
        },
        .restoreFromCloud = [this]() -> Task<bool> {
          // No restorable profile plays the failed fetch: the answer is false and the notifier
          // stays untouched.
          if (!restorable) co_return false;
          profile.set(restorable);
          co_return true;
        },
        .revoke = [this]() -> Task<bool> {
          // Counted before the gate, so the number tells how often deletion was asked for, not how
          // often it ended.
          ++revokes;
          if (revokeGate) {
            QFuture<void> opened = revokeGate->future();
            co_await opened;
          }
          // The local profile goes even when the cloud is not reached; in that case the pending
          // flag is raised and the answer is false.
          profile.set(std::nullopt);
          deletionPending.set(!revokeReachesCloud);
          co_return revokeReachesCloud;
        },
        .developerMode = [this] { return developer; },
        .openEnrollment = [this](QWidget*) -> Task<std::optional<bool>> {
          ++enrollments;
          co_return enrollmentResult;
        },
    };
  }
};

// The names are sorted, so expected lists must be alphabetical and say nothing about the order on
// screen. Buttons without a name are left out.
QStringList visibleButtons(const QWidget* card) {
  QStringList names;
  for (KvButton* b : card->findChildren<KvButton*>())
    if (current(b, card) && !b->objectName().isEmpty()) names << b->objectName();
  names.sort();
  return names;
}

// The dialog is a window of its own, so it is sought among the top-level widgets. The visibility
// check passes over one that is closed but not yet deleted.
QDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == u"confirmDialog" && d->isVisible()) return d;
  return nullptr;
}

}  // namespace

TEST(VoiceProfileCard, ACloudBackupCanBeFetchedOnANewDevice) {
  struct Case {
    const char* name;
    bool backupThere;
    const char* snack;
    QStringList buttonsAfter;
  };
  const std::vector<Case> cases{
      {"fetched", true, "Voice profile restored from your account.",
       {QStringLiteral("voiceProfileDelete"), QStringLiteral("voiceProfileRerecord")}},
      {"failed", false, "Could not restore the voice profile.",
       {QStringLiteral("voiceProfileCreate"), QStringLiteral("voiceProfileRestore")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    CardServices s;
    // A cloud copy without a local profile is what makes the card offer the restore button.
    s.cloudCopy = true;
    if (c.backupThere) s.restorable = profileMadeOn(QDate(2024, 5, 1));
    auto* card = new VoiceProfileCard(s.make(), &host.window);
    card->show();
    // The card loads its state asynchronously, so texts and buttons count only once it has
    // started.
    ASSERT_TRUE(spinUntil([&] { return card->isStarted(); }));
    EXPECT_EQ(labelText(card, "voiceProfileSubtitle"),
              QStringLiteral("Teach the app your voice so transcripts label who is speaking (Dentist/Patient)."));
    EXPECT_EQ(visibleButtons(card), (QStringList{QStringLiteral("voiceProfileCreate"), QStringLiteral("voiceProfileRestore")}));
    find(card, "voiceProfileRestore")->click();
    // The message and the buttons are waited for one after the other, as they need not change in
    // the same turn. A failed fetch leaves the restore button in place for another try.
    ASSERT_TRUE(spinUntil([&] { return host.messenger->currentText() == QString::fromUtf8(c.snack); }));
    EXPECT_TRUE(spinUntil([&] { return visibleButtons(card) == c.buttonsAfter; }));
    EXPECT_FALSE(card->isBusy());
  }
}

TEST(VoiceProfileCard, AnEnrolledProfileShowsItsDateAndCanBeDeleted) {
  Host host(QStringLiteral("sv"));
  CardServices s;
  s.profile.set(profileMadeOn(QDate(2024, 6, 2)));
  s.revokeGate.emplace();
  // The deletion will succeed on the device and fail in the cloud, the case that needs its own
  // message.
  s.revokeReachesCloud = false;
  auto* card = new VoiceProfileCard(s.make(), &host.window);
  card->show();
  ASSERT_TRUE(spinUntil([&] { return card->isStarted(); }));
  // The date is wrapped in the isolate characters U+2066 and U+2069, which are part of the label's
  // text and so of the expected string.
  EXPECT_EQ(labelText(card, "voiceProfileSubtitle"),
            QStringLiteral("Aktiv sedan \u20662024-06-02\u2069 — transkriptioner märks med Tandläkare/Patient."));
  EXPECT_FALSE(card->findChild<QSlider*>());  // developer mode is off

  // Cancelling the dialog keeps everything.
  find(card, "voiceProfileDelete")->click();
  ASSERT_TRUE(spinUntil([] { return openDialog() != nullptr; }));
  EXPECT_EQ(openDialog()->findChild<QLabel*>(QStringLiteral("confirmDialogTitle"))->text(), QStringLiteral("Radera röstprofil?"));
  openDialog()->findChild<QPushButton*>(QStringLiteral("confirmDialogCancel"))->click();
  // Holds for a while, so a deletion started late by the cancelled dialog would be noticed.
  EXPECT_TRUE(holdsFor(50, [&] { return s.revokes == 0 && s.profile.value(); }));

  // Confirmed: busy while the deletion runs; a cloud copy left behind is said, and can be deleted again.
  find(card, "voiceProfileDelete")->click();
  ASSERT_TRUE(spinUntil([] { return openDialog() != nullptr; }));
  openDialog()->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm"))->click();
  // The closed gate keeps the deletion running, so the busy state lasts long enough to be looked
  // at.
  ASSERT_TRUE(spinUntil([&] { return card->isBusy(); }));
  EXPECT_TRUE(card->findChild<CircularProgressIndicator*>(QStringLiteral("voiceProfileBusy")));
  // While busy the card shows its progress indicator and no named button, so a second deletion
  // cannot be started from it.
  EXPECT_TRUE(visibleButtons(card).isEmpty());
  s.revokeGate->open();
  ASSERT_TRUE(spinUntil([&] { return !card->isBusy(); }));
  EXPECT_EQ(s.revokes, 1);
  EXPECT_TRUE(spinUntil([&] {
    return host.messenger->currentText() ==
           QStringLiteral("Röstprofilen raderades från den här enheten men inte från molnet. Kontrollera anslutningen och radera den igen.");
  }));
  // With no profile left the card offers to create one, while the pending cloud deletion keeps the
  // delete button there.
  EXPECT_EQ(visibleButtons(card), (QStringList{QStringLiteral("voiceProfileCreate"), QStringLiteral("voiceProfileDelete")}));
}

TEST(VoiceProfileCard, OnlyACompletedEnrolmentClearsTheCloudCopy) {
  // The empty result is an enrolment left early, true is a completed one.
  for (const std::optional<bool> result : {std::optional<bool>(), std::optional<bool>(true)}) {
    SCOPED_TRACE(result.has_value());
    Host host;
    CardServices s;
    s.cloudCopy = true;
    s.enrollmentResult = result;
    auto* card = new VoiceProfileCard(s.make(), &host.window);
    card->show();
    ASSERT_TRUE(spinUntil([&] { return card->isStarted(); }));
    find(card, "voiceProfileCreate")->click();
    ASSERT_TRUE(spinUntil([&] { return s.enrollments == 1; }));
    // The scripted services set no profile and would still report a cloud copy, so the change to
    // false comes from the enrolment's result alone.
    EXPECT_TRUE(spinUntil([&] { return card->cloudCopyAvailable() == !result.has_value(); }));
  }
}

TEST(VoiceProfileCard, TheDeveloperSliderSetsOrRemovesTheOverride) {
  Host host;
  CardServices s;
  s.developer = true;
  // The slider covers 0.30 to 0.70, so 0.80 shows what the card does with a threshold it cannot
  // place.
  s.profile.set(profileMadeOn(QDate(2024, 6, 2), 0.8));  // outside the slider's range
  auto* card = new VoiceProfileCard(s.make(), &host.window);
  card->show();
  ASSERT_TRUE(spinUntil([&] { return card->isStarted(); }));
  // Looked up anew at each use, so a slider replaced when the card is rebuilt is not used through
  // an old pointer.
  auto slider = [&] { return find<QSlider>(card, "voiceProfileThresholdSlider"); };
  ASSERT_TRUE(slider());
  EXPECT_EQ(slider()->minimum(), 0);
  EXPECT_EQ(slider()->maximum(), VoiceProfileCard::kSliderSteps);
  EXPECT_EQ(slider()->value(), VoiceProfileCard::kSliderSteps);  // at the nearest end
  // The label gives the real threshold, not the 0.70 at which the slider had to stop.
  EXPECT_EQ(labelText(card, "voiceProfileThresholdValue"), QStringLiteral("0.80"));
  EXPECT_EQ(labelText(card, "voiceProfileThresholdLine"), QStringLiteral("Speaker-ID threshold override: Using enrolled threshold"));
  EXPECT_DOUBLE_EQ(VoiceProfileCard::sliderValue(0), 0.30);
  EXPECT_DOUBLE_EQ(VoiceProfileCard::sliderValue(40), 0.70);
  // 0.1 is below the lower end, so it is held at position 0 rather than becoming negative.
  EXPECT_EQ(VoiceProfileCard::sliderPosition(0.1), 0);

  struct Case {
    int position;
    std::optional<double> stored;
    const char* line;
  };
  // Position 1 is one step of 0.01 above 0.30, so 0.31 is stored. Position 0 is not stored as
  // 0.30: it removes the override.
  for (const Case& c : {Case{1, 0.31, "Speaker-ID threshold override: 0.31"},
                        Case{0, std::nullopt, "Speaker-ID threshold override: Using enrolled threshold"}}) {
    SCOPED_TRACE(c.position);
    QSlider* drag = slider();
    // Marks the handle as held, so the new value counts as a drag in progress; letting go below is
    // what makes the card store it.
    drag->setSliderDown(true);
    drag->setValue(c.position);
    EXPECT_TRUE(s.overridesSet.empty() || s.overridesSet.back() != c.stored);  // nothing stored while dragging
    drag->setSliderDown(false);
    ASSERT_TRUE(spinUntil([&] { return !s.overridesSet.empty() && s.overridesSet.back() == c.stored; }));
    ASSERT_TRUE(spinUntil([&] { return labelText(card, "voiceProfileThresholdLine") == QString::fromUtf8(c.line); }));
  }
  // One entry for each release shows that the moves in between were not stored.
  EXPECT_EQ(s.overridesSet.size(), 2u);
  EXPECT_NEAR(s.overridesSet.front().value_or(0), 0.31, 1e-9);
  // With the override gone the slider follows the profile's 0.80 again and leaves position 0,
  // where the handle was dropped.
  EXPECT_EQ(slider()->value(), VoiceProfileCard::kSliderSteps);  // back at the profile's threshold
}

// A description of the profile that could not be read in full is named on the card with where it
// is kept, while that copy exists.
TEST(VoiceProfileCard, ADescriptionThatCouldNotBeReadIsNamedWithWhereItIsKept) {
  Host host;
  CardServices s;
  // The notifier starts with one kept path, so the notice has to be there as soon as the card has
  // started.
  ValueNotifier<QStringList> kept{QStringList{QStringLiteral("/home/u/voice_profile/profile.unreadable-20240601-101010.json")}};
  VoiceProfileCard::Services services = s.make();
  // Set on the finished services because the shared helper leaves it out; the other card tests run
  // without it.
  services.keptPlaces = &kept;
  auto* card = new VoiceProfileCard(services, &host.window);
  card->show();
  ASSERT_TRUE(spinUntil([&] { return card->isStarted(); }));
  // Returns an empty string when there is no notice or no label in it, so the same lambda serves
  // to check that it has gone.
  auto noticeText = [card] {
    QWidget* notice = card->findChild<QWidget*>(QStringLiteral("voiceProfileKeptNotice"));
    if (!notice) return QString();
    const KvLabel* label = notice->findChild<KvLabel*>();
    // Direction control characters are stripped, so the text can be compared with a plain string.
    return label ? bidi_text::withoutControls(label->text()) : QString();
  };
  EXPECT_EQ(noticeText(), QStringLiteral("The voice profile stored on this computer could not be read in full. None of "
                                         "its files were deleted; as it stood, its description was kept in: "
                                         "/home/u/voice_profile/profile.unreadable-20240601-101010.json"));
  // An empty list says that no kept copy exists any more, and the card must drop the notice
  // without being rebuilt by the test.
  kept.set({});
  EXPECT_TRUE(spinUntil([&] { return noticeText().isEmpty(); }));
}

}  // namespace voice_enrollment_views_test
