// The speaker-embedding worker, with a scripted extractor in place of the speech library's, and
// the library itself where it refuses to start.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/errors/state_error.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/speech_library_error.h"
#include "recording/map_worker.h"
#include "recording/scripted_speech.h"
#include "recording/speaker_embedding_isolate.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace speaker_embedding_isolate_test {

using namespace scripted_speech;

namespace {

using Embedding = std::optional<std::vector<float>>;

// Whether the start fails because the worker was ended before it was ready.
Task<bool> startFailsAsEnded(SpeakerEmbeddingIsolate* isolate) {
  // Only StateError is caught, so a start that fails for another reason leaves through the task
  // instead of passing for an ended one.
  try {
    co_await isolate->start(QStringLiteral("/models/speaker.onnx"));
  } catch (const StateError&) {
    co_return true;
  }
  co_return false;
}

// Each test gets a new script and an isolate that is not yet started. The path given to the start
// need not exist, because the scripted factory only records it.
class SpeakerEmbeddingIsolateTest : public ::testing::Test {
 protected:
  // The isolate goes while the gate may still be shut, so its destruction cannot wait for a held
  // call to return. Opening the gate then lets such a call leave its wait; without that the thread
  // would stay and the last check would fail. The thread count is not tied to one isolate, so a
  // leftover thread would also upset the next test's count.
  void TearDown() override {
    isolate.reset();
    script->open();
    EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
  }

  SpeakerEmbeddingIsolate& started() {
    runTask(isolate->start(QStringLiteral("/models/speaker.onnx")));
    return *isolate;
  }
  // Blocks until the answer is there, so it suits only requests that finish without the test's
  // help; a kHold request has to go through launch.
  Embedding embed(std::vector<float> samples) { return runTask(isolate->embed(std::move(samples))); }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  // The factory keeps its own reference to the script, so a worker that outlives the fixture's
  // members still has it. This member follows the script because its initializer reads it.
  std::unique_ptr<SpeakerEmbeddingIsolate> isolate =
      std::make_unique<SpeakerEmbeddingIsolate>(scripted_speech::extractors(script));
};

TEST_F(SpeakerEmbeddingIsolateTest, RequestsTakeIdsFromZeroAndEachCallerGetsItsOwnEmbedding) {
  LogCapture log;
  EXPECT_EQ(embed(samples(0.1f, 100)), std::nullopt);  // not started: nothing, at once
  started();
  EXPECT_EQ(isolate->dim(), 3);
  EXPECT_EQ(script->extractors(), std::vector<QString>{QStringLiteral("/models/speaker.onnx")});
  EXPECT_TRUE(log.messages().contains(QStringLiteral("🗣️  Speaker-embedding isolate started (dim=3)")));

  EXPECT_EQ(isolate->nextRequestId(), 0);
  auto first = launch(isolate->embed(samples(0.1f, 100)));
  auto second = launch(isolate->embed(samples(0.2f, 200)));
  // Ids are taken at the call and not at the answer: the two requests got 0 and 1, so the next is
  // 2 while both may still be running.
  EXPECT_EQ(isolate->nextRequestId(), 2);
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
  // The sample count in the second place shows whose request was answered: 100 for the first, 200
  // for the second.
  EXPECT_EQ(first->value, (std::vector<float>{0.1f, 100.0f, 1.0f}));
  EXPECT_EQ(second->value, (std::vector<float>{0.2f, 200.0f, 1.0f}));
}

TEST_F(SpeakerEmbeddingIsolateTest, AFailedOrEmptyExtractionAnswersNothingAndTheNextRequestStillWorks) {
  started();
  LogCapture log;
  EXPECT_EQ(embed(samples(kFail, 100)), std::nullopt);
  // The extractor returns an empty vector here, and the caller sees it as no embedding at all,
  // just as after a failure.
  EXPECT_EQ(embed(samples(kSilence, 100)), std::nullopt);
  EXPECT_EQ(embed(samples(0.3f, 50)), (std::vector<float>{0.3f, 50.0f, 1.0f}));
  EXPECT_TRUE(log.messages().contains(QStringLiteral("🗣️  embedding isolate error: scripted failure")));
  // One creation and no destruction mean that the same extractor served all three requests; a
  // failed one does not cost the worker its model.
  EXPECT_EQ(script->extractors().size(), 1u);
  EXPECT_EQ(script->freed(), 0);
}

TEST_F(SpeakerEmbeddingIsolateTest, DisposeCompletesBothOutstandingRequestsWithNothing) {
  started();
  auto held = launch(isolate->embed(samples(kHold, 100)));
  auto queued = launch(isolate->embed(samples(0.1f, 100)));
  // Without this wait the dispose could come before the worker had taken the first request, and no
  // call would be in progress.
  ASSERT_TRUE(spinUntil([&] { return script->holding() == 1; }));

  isolate->dispose();
  // The gate is still shut, so these answers come from the dispose and not from the extractor.
  ASSERT_TRUE(spinUntil([&] { return held->done && queued->done; }));
  EXPECT_EQ(held->value, std::nullopt);
  EXPECT_EQ(queued->value, std::nullopt);
  EXPECT_EQ(embed(samples(0.1f, 100)), std::nullopt);  // disposed: nothing, at once

  // The thread is still inside the held call; only after the gate opens can it destroy its
  // extractor and end.
  script->open();
  EXPECT_TRUE(spinUntil([&] { return script->freed() == 1 && MapWorkerThread::running() == 0; }));
}

TEST_F(SpeakerEmbeddingIsolateTest, ASecondStartSpawnsNoSecondWorker) {
  started();
  runTask(isolate->start(QStringLiteral("/models/other.onnx")));
  EXPECT_EQ(script->extractors().size(), 1u);
  EXPECT_EQ(MapWorkerThread::running(), 1);
  EXPECT_EQ(embed(samples(0.1f, 10)), (std::vector<float>{0.1f, 10.0f, 1.0f}));
}

TEST_F(SpeakerEmbeddingIsolateTest, AnExtractorThatCannotBeCreatedFailsTheStart) {
  script->failCreation(QStringLiteral("Failed to create speaker embedding extractor. Please check your config"));
  // EXPECT_THROW checks the type alone, so the inner handler compares the message and then throws
  // the error on.
  EXPECT_THROW(
      {
        try {
          started();
        } catch (const SpeechLibraryError& error) {
          EXPECT_EQ(error.message(),
                    QStringLiteral("Failed to create speaker embedding extractor. Please check your config"));
          throw;
        }
      },
      SpeechLibraryError);
  EXPECT_FALSE(isolate->isReady());
  EXPECT_EQ(embed(samples(0.1f, 10)), std::nullopt);
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

// A dispose while the extractor is still being created ends the start instead of leaving it
// waiting, and the worker ends as soon as its extractor exists.
TEST_F(SpeakerEmbeddingIsolateTest, DisposeWhileStartingFailsTheStartAndEndsTheWorker) {
  script->holdCreation(true);
  // Launched without waiting, because the start cannot finish while the creation is held.
  auto starting = launch(startFailsAsEnded(isolate.get()));
  ASSERT_TRUE(spinUntil([&] { return script->holding() == 1; }));

  isolate->dispose();
  ASSERT_TRUE(spinUntil([&] { return starting->done; }));
  EXPECT_TRUE(starting->value);

  // No creation failure is set, so the extractor does get made once the gate opens, and the freed
  // count of 1 shows that the ended worker destroys it.
  script->open();
  EXPECT_TRUE(spinUntil([&] { return script->freed() == 1 && MapWorkerThread::running() == 0; }));
}

TEST(SpeakerEmbeddingIsolateLibrary, WithTheSpeechLibraryAMissingModelFailsTheStart) {
  static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The folder is new and empty, so the path names a file that does not exist.
  const QString model = folder.filePath(QStringLiteral("speaker.onnx"));

  SpeakerEmbeddingIsolate isolate([](const QString& path) -> std::unique_ptr<SpeakerEmbeddingExtractor> {
    return SherpaSpeakerEmbeddingExtractor::create(shipped, path);
  });
  try {
    runTask(isolate.start(model));
    ADD_FAILURE() << "the worker started without its model";
  } catch (const SpeechLibraryError& error) {
    EXPECT_EQ(error.message(),
              QStringLiteral("Failed to create speaker embedding extractor. Please check your config (missing: %1)")
                  .arg(model));
  }
  // The isolate is still in scope here: the failed start ends the thread by itself, without a
  // dispose.
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

}  // namespace

}  // namespace speaker_embedding_isolate_test
