// The voice enrolment's logic with a scripted recorder and scripted voice-profile operations:
// preparation, the four takes, the embeddings, the verification and what is (not) saved.
#include <gtest/gtest.h>

#include "recording/enrollment_fakes.h"
#include "recording/pcm_audio_format_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_enrollment_controller_test {

using namespace enrollment_fakes;

namespace {

// Kept apart from the takes' markers 0.1 to 0.4, so the verification recording gets an embedding
// of its own. It is a float map key, so take and entry must use the same value.
constexpr float kVerifyMarker = 0.9f;

// Each test drives one controller through its tasks and then reads two logs: what the recorder was
// asked, and what the profile operations did. Tests script a result by changing a log before the
// step that uses it.
class VoiceEnrollmentControllerTest : public ::testing::Test {
 public:  // the table of the last test reaches into the fixture
  void SetUp() override {
    // All four takes get the same unit vector, so they agree fully and only the verification
    // embedding decides the score.
    for (float m : {0.1f, 0.2f, 0.3f, 0.4f}) profile->embeddingsByMarker[m] = {1.0f, 0.0f};
    profile->embeddingsByMarker[kVerifyMarker] = ProfileLog::scoring(0.8);
    make();
  }

  // Builds a controller on whatever logs the fixture holds now, so a test that wants fresh logs
  // must replace them first. A second call destroys the earlier controller.
  void make() {
    auto r = std::make_unique<ScriptedRecorder>(recorderLog);
    // The raw pointer is taken before the move, since the controller owns the recorder afterwards.
    // It dangles once that controller is reset.
    recorder = r.get();
    controller = std::make_unique<VoiceEnrollmentController>(std::move(r), services(profile));
  }

  // One take recorded and ended with Done, giving `seconds` of speech.
  void recordTake(double seconds, float marker) {
    // The scripted result has to be queued before the take ends. No speech is reported while
    // recording, so it is finishTake that ends it here, not the watcher.
    recorderLog->nextTakes.push_back(take(seconds, marker));
    runTask(controller->startTake());
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(controller->isRecording());
    runTask(controller->finishTake());
  }
  // Consent and four good takes: the page waits for the verification take.
  void reachVerify() {
    runTask(controller->onConsent());
    ASSERT_EQ(controller->step(), EnrollmentStep::take);
    const float markers[] = {0.1f, 0.2f, 0.3f, 0.4f};
    // 12 s is a take's full target, well above the 6 s minimum, so none of the four is refused.
    for (float m : markers) recordTake(12, m);
    ASSERT_EQ(controller->step(), EnrollmentStep::verify);
  }

  // Both logs are shared, so they outlive the controller and the tests can still count releases
  // and disposals after resetting it.
  std::shared_ptr<RecorderLog> recorderLog = std::make_shared<RecorderLog>();
  std::shared_ptr<ProfileLog> profile = std::make_shared<ProfileLog>();
  ScriptedRecorder* recorder = nullptr;
  std::unique_ptr<VoiceEnrollmentController> controller;
};

}  // namespace

TEST_F(VoiceEnrollmentControllerTest, PreparationDownloadsTheModelAndHoldsOneWorkerReference) {
  profile->modelPresent = false;
  // The failure comes after the download and after the worker reference was taken, so the first
  // press stops halfway with both already done.
  recorderLog->initFailure = QStringLiteral("the detector could not be made");
  runTask(controller->onConsent());
  EXPECT_EQ(controller->step(), EnrollmentStep::consent);
  ASSERT_TRUE(controller->error());
  EXPECT_EQ(controller->error()->message, QStringLiteral("the detector could not be made"));
  EXPECT_DOUBLE_EQ(controller->downloadProgress(), 1.0);
  EXPECT_EQ(profile->downloads, 1);

  // The second press goes on with the reference it already holds.
  recorderLog->initFailure.reset();
  runTask(controller->onConsent());
  EXPECT_EQ(controller->step(), EnrollmentStep::take);
  EXPECT_EQ(controller->takeIndex(), 0);
  EXPECT_FALSE(controller->error());
  // Both counts stay at 1 over two presses: the retry neither downloads nor acquires again.
  EXPECT_EQ(profile->downloads, 1);
  EXPECT_EQ(profile->acquires, 1);
  EXPECT_EQ(enrollmentStepText(controller->step()), QStringLiteral("_Step.take"));

  // Destroying the controller must give back the single reference, although preparation ran twice.
  controller.reset();
  EXPECT_EQ(profile->releases, 1);
  EXPECT_EQ(recorderLog->disposes, 1);
}

TEST_F(VoiceEnrollmentControllerTest, AReferenceArrivingAfterThePageWentIsGivenBackOnce) {
  // The gate has to exist before consent is given, as it is what keeps the acquire from finishing.
  profile->acquireGate.emplace();
  // Detached, because runTask would wait for a task that cannot end while the gate is closed.
  detach(controller->onConsent(), "test: consent");
  ASSERT_TRUE(spinUntil([&] { return profile->acquires == 1; }, 10000));
  EXPECT_EQ(controller->step(), EnrollmentStep::preparing);
  controller.reset();
  // Nothing may be released yet: the acquire was asked for but has not delivered its reference.
  EXPECT_EQ(profile->releases, 0);

  profile->acquireGate->open();
  EXPECT_TRUE(spinUntil([&] { return profile->releases == 1; }, 10000));
  EXPECT_EQ(recorderLog->inits, 0);  // the gone page creates no detector
  // Watching for another 100 ms would show a second release that comes late.
  EXPECT_TRUE(holdsFor(100, [&] { return profile->releases == 1; }));
}

TEST_F(VoiceEnrollmentControllerTest, ATakeEndsAtItsTargetOrByDoneAndNeedsItsMinimum) {
  runTask(controller->onConsent());

  // The watcher ends the take at 12 s of net speech.
  recorderLog->nextTakes.push_back(take(12.3, 0.1f));
  runTask(controller->startTake());
  // 11.9 s is just under the 12 s target, so the watcher must leave the take running.
  recorder->speak(11.9);
  EXPECT_TRUE(controller->isRecording());
  recorder->speak(12.3);
  // The watcher finishes the take on its own, with no task for the test to run, so the test polls
  // for the result.
  ASSERT_TRUE(spinUntil([&] { return controller->takeIndex() == 1; }, 10000));
  EXPECT_FALSE(controller->isRecording());
  EXPECT_EQ(controller->takes().size(), 1u);

  // Done ends a take earlier; below 6 s it is refused and the same prompt stays.
  struct Case {
    double seconds;
    size_t takesAfter;
  };
  // 5.9 s is refused, so one take remains and the index stays at 1; 6.0 s is accepted, giving two
  // takes and index 2. The order matters, as both cases use the same controller.
  for (const Case& c : {Case{5.9, 1}, Case{6.0, 2}}) {
    SCOPED_TRACE(c.seconds);
    recordTake(c.seconds, 0.2f);
    EXPECT_EQ(controller->takes().size(), c.takesAfter);
    EXPECT_EQ(controller->takeIndex(), int(c.takesAfter));
    // The error belongs to the refused take only; the accepted one that follows must have cleared
    // it.
    EXPECT_EQ(controller->error().has_value(), c.takesAfter == 1);
    if (controller->error()) {
      EXPECT_EQ(controller->error()->kind, EnrollmentError::Kind::tooLittleSpeech);
    }
  }
  recordTake(7, 0.3f);
  recordTake(6, 0.4f);
  ASSERT_EQ(controller->step(), EnrollmentStep::verify);
  EXPECT_EQ(controller->targetSeconds(), 5.0);

  // The verification take: 5 s end it, 1.9 s are too little, 2.0 s do.
  recorderLog->nextTakes.push_back(take(1.9, kVerifyMarker));
  runTask(controller->startTake());
  recorder->speak(4.9);
  EXPECT_TRUE(controller->isRecording());
  recorder->speak(5.0);
  // Both conditions are needed: recording may stop before the finished take has been judged.
  ASSERT_TRUE(spinUntil([&] { return !controller->isRecording() && controller->error(); }, 10000));
  EXPECT_EQ(controller->error()->kind, EnrollmentError::Kind::tooLittleSpeech);
  EXPECT_EQ(controller->step(), EnrollmentStep::verify);
  recordTake(2.0, kVerifyMarker);
  EXPECT_EQ(controller->step(), EnrollmentStep::done);
  EXPECT_EQ(profile->saved.size(), 1u);
}

TEST_F(VoiceEnrollmentControllerTest, ATakeFinishesOnceWhenTheWatcherAndDoneBothAsk) {
  runTask(controller->onConsent());
  recorderLog->nextTakes.push_back(take(12, 0.1f));
  // Holding the recorder's stop open keeps the first finish under way while the two further
  // requests arrive.
  recorderLog->stopGate.emplace();
  runTask(controller->startTake());
  recorder->speak(12);  // the watcher asks first
  detach(controller->finishTake(), "test: done");
  detach(controller->finishTake(), "test: done again");
  recorderLog->stopGate->open();
  ASSERT_TRUE(spinUntil([&] { return controller->takes().size() == 1; }, 10000));
  // One stop for three requests shows that the later ones joined or were dropped, and the wait
  // catches a late second stop.
  EXPECT_TRUE(holdsFor(100, [&] { return recorderLog->stops == 1; }));
  EXPECT_EQ(controller->takeIndex(), 1);
}

TEST_F(VoiceEnrollmentControllerTest, RedoAndAFailedStartKeepThePrompt) {
  runTask(controller->onConsent());
  // A good first take moves the index to 1 and accounts for the single stop counted further down.
  recordTake(7, 0.1f);
  runTask(controller->startTake());
  recorder->speak(3);
  // Redo cancels the recording instead of stopping it, so no take is produced and the prompt stays
  // the same.
  runTask(controller->redoTake());
  EXPECT_FALSE(controller->isRecording());
  EXPECT_EQ(recorderLog->cancels, 1);
  EXPECT_EQ(controller->takeIndex(), 1);
  recorder->speak(20);  // the watcher of the thrown-away take is gone
  EXPECT_TRUE(holdsFor(50, [&] { return recorderLog->stops == 1; }));

  recorderLog->startFailure = QStringLiteral("Microphone permission denied");
  runTask(controller->startTake());
  EXPECT_FALSE(controller->isRecording());
  ASSERT_TRUE(controller->error());
  EXPECT_EQ(controller->error()->message, QStringLiteral("Microphone permission denied"));
  runTask(controller->redoTake());  // idle: clears the error
  EXPECT_FALSE(controller->error());
  EXPECT_EQ(controller->takeIndex(), 1);
}

TEST_F(VoiceEnrollmentControllerTest, AFailedEmbeddingReturnsToTheFourthTakeWithThreeTakes) {
  // With no entry for 0.3 the third take's embedding fails, which shows only after the fourth
  // take, when the embeddings are made.
  profile->embeddingsByMarker.erase(0.3f);
  runTask(controller->onConsent());
  for (float m : {0.1f, 0.2f, 0.3f, 0.4f}) recordTake(12, m);
  EXPECT_EQ(controller->step(), EnrollmentStep::take);
  EXPECT_EQ(controller->takeIndex(), 3);
  // The fourth take is dropped even though the third one failed; the first three are kept.
  EXPECT_EQ(controller->takes().size(), 3u);
  ASSERT_TRUE(controller->error());
  EXPECT_EQ(controller->error()->kind, EnrollmentError::Kind::embeddingFailed);
  EXPECT_FALSE(controller->centroid());

  // Once the entry is back, one new fourth take is enough, as the kept third take now gets its
  // embedding too.
  profile->embeddingsByMarker[0.3f] = {1.0f, 0.0f};
  recordTake(12, 0.4f);
  EXPECT_EQ(controller->step(), EnrollmentStep::verify);
  ASSERT_TRUE(controller->centroid());
  EXPECT_EQ(controller->takeEmbeddings().size(), 4u);
}

TEST_F(VoiceEnrollmentControllerTest, TheVerificationScoreDecidesWhetherTheProfileIsSaved) {
  reachVerify();
  struct Case {
    double score;
    bool saved;
  };
  // 0.40 is the lowest score that saves. The weak case comes first because it leaves the
  // controller at the verification, where the second case goes on.
  for (const Case& c : {Case{0.39, false}, Case{0.40, true}}) {
    SCOPED_TRACE(c.score);
    profile->embeddingsByMarker[kVerifyMarker] = ProfileLog::scoring(c.score);
    recordTake(5, kVerifyMarker);
    EXPECT_EQ(profile->saved.size(), c.saved ? 1u : 0u);
    EXPECT_EQ(controller->step(), c.saved ? EnrollmentStep::done : EnrollmentStep::verify);
    if (!c.saved) {
      ASSERT_TRUE(controller->error());
      EXPECT_EQ(controller->error()->kind, EnrollmentError::Kind::weakMatch);
      // Compared as text with two decimals, since a score computed from float embeddings need not
      // be exactly 0.39.
      EXPECT_EQ(QString::number(controller->error()->score, 'f', 2), QStringLiteral("0.39"));
      EXPECT_EQ(controller->takes().size(), 4u);  // another verification take can follow at once
    }
  }
  ASSERT_TRUE(controller->verifyScore());
  EXPECT_NEAR(*controller->verifyScore(), 0.40, 1e-6);
  const VoiceProfile& saved = profile->saved.front().first;
  EXPECT_EQ(saved.modelId, QStringLiteral("titanet_small"));
  EXPECT_EQ(saved.takeEmbeddings.size(), 4u);
  EXPECT_NEAR(saved.verifyScore, 0.40, 1e-6);
  EXPECT_DOUBLE_EQ(saved.suggestedThreshold, *controller->suggestedThreshold());
}

TEST_F(VoiceEnrollmentControllerTest, TheSavedAudioHoldsTheFourTakesButNotTheVerification) {
  runTask(controller->onConsent());
  // Set after consent was given, and still expected in the consent stored with the profile.
  controller->setCloudBackup(true);
  recordTake(6.0, 0.1f);
  recordTake(7.0, 0.2f);
  recordTake(8.0, 0.3f);
  recordTake(9.0, 0.4f);
  recordTake(3.0, kVerifyMarker);
  ASSERT_EQ(profile->saved.size(), 1u);
  const QByteArray& wav = profile->saved.front().second;
  // 30 s at 16000 samples a second is 480000 samples, or 960000 bytes at two bytes each. The 3 s
  // verification would add 96000 bytes, so the size shows it was left out.
  const qint64 samples = (6 + 7 + 8 + 9) * 16000;
  EXPECT_EQ(wav.size(), PcmAudioFormatRepo::kHeaderBytes + samples * 2);
  EXPECT_TRUE(profile->saved.front().first.consent.cloudBackup);

  // A failed save goes back to the verification with its message.
  make();
  profile->saveFailure = QStringLiteral("disk full");
  reachVerify();
  recordTake(5, kVerifyMarker);
  EXPECT_EQ(controller->step(), EnrollmentStep::verify);
  ASSERT_TRUE(controller->error());
  EXPECT_EQ(controller->error()->message, QStringLiteral("disk full"));
}

TEST_F(VoiceEnrollmentControllerTest, LeavingAtAnyStepLeavesNothingHalfSavedAndReleasesOnce) {
  struct Case {
    const char* where;
    std::function<void(VoiceEnrollmentControllerTest&)> reach;
    size_t saved = 0;  // a save under way is finished whole
  };
  const std::vector<Case> cases{
      {"consent", [](VoiceEnrollmentControllerTest&) {}},
      {"recording the first take",
       [](VoiceEnrollmentControllerTest& t) {
         runTask(t.controller->onConsent());
         runTask(t.controller->startTake());
       }},
      {"after three takes",
       [](VoiceEnrollmentControllerTest& t) {
         runTask(t.controller->onConsent());
         for (float m : {0.1f, 0.2f, 0.3f}) t.recordTake(12, m);
       }},
      {"recording the verification",
       [](VoiceEnrollmentControllerTest& t) {
         t.reachVerify();
         runTask(t.controller->startTake());
       }},
      {"saving",
       [](VoiceEnrollmentControllerTest& t) {
         t.reachVerify();
         // The gate is set only once the verification is reached, and it holds the save open while
         // the page goes away.
         t.profile->saveGate.emplace();
         t.recorderLog->nextTakes.push_back(take(5, kVerifyMarker));
         runTask(t.controller->startTake());
         // Detached, since finishing the verification runs into the closed save gate.
         detach(t.controller->finishTake(), "test: verification");
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // New logs for each case let its counts start at zero; only the scripted embeddings are
    // carried over.
    recorderLog = std::make_shared<RecorderLog>();
    const auto markers = profile->embeddingsByMarker;
    profile = std::make_shared<ProfileLog>();
    profile->embeddingsByMarker = markers;
    make();
    c.reach(*this);
    // Has to be asked before the reset. It is false when consent was never given, and then no
    // acquire or release may be counted.
    const bool held = controller->holdsEmbedder();
    controller.reset();
    // Opened after the controller is gone, so the save under way has to complete without it.
    if (profile->saveGate) profile->saveGate->open();
    if (c.saved) {
      EXPECT_TRUE(spinUntil([&] { return profile->saved.size() == c.saved; }, 10000));
    }
    EXPECT_TRUE(holdsFor(50, [&] { return profile->saved.size() == c.saved; }));
    EXPECT_EQ(profile->releases, held ? 1 : 0);
    EXPECT_EQ(profile->acquires, held ? 1 : 0);
    EXPECT_EQ(recorderLog->disposes, 1);
    // Two of the cases leave in the middle of a recording, and the microphone must have been
    // stopped there too.
    EXPECT_FALSE(recorderLog->running);
  }
}

}  // namespace voice_enrollment_controller_test
