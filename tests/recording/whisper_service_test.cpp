// The Whisper worker behind `WhisperService`, with a scripted recognizer in place of the speech
// library's, and the library itself where it refuses to start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/speech_library_error.h"
#include "recording/map_worker.h"
#include "recording/scripted_speech.h"
#include "recording/whisper_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace whisper_service_test {

using namespace scripted_speech;

namespace {

// Looked up while the program's statics are initialized and dereferenced unchecked, so the id has
// to be in the catalogue. This model and the next are both Small but of different families, so a
// test can change the model without changing the size.
const WhisperModel kSwedishSmall = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));
const WhisperModel kMultilingualSmall = *WhisperModelRegistry::tryById(QStringLiteral("whisper-small-int8"));

// One library for the tests that ask for it, created on first use. C++ guards the initialization
// of a local static, so a recognizer factory may get here from any thread.
SherpaOnnxLibrary& shippedLibrary() {
  static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
  return shipped;
}

// Runs a `WhisperService` over a temporary model folder, with a `Script` that records the
// recognizers made. A test needs `makeService()` before its first request and `layDown()` for a
// model that is to count as downloaded; the teardown demands that no worker outlives the test.
class WhisperServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(support.isValid()); }
  void TearDown() override {
    // The service goes first, then the gate opens: a decode still held there would keep its worker
    // alive, and the wait below would fail. The count of running workers is not tied to this
    // fixture, so one left over would also upset later tests that expect a certain number.
    service.reset();
    script->open();
    EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
  }

  // Replaces an earlier service. Without a factory the recognizers come from the `script` held at
  // this moment, so a test that swaps the script has to do so before the call.
  WhisperService& makeService(int processors = 8, TranscriptionIsolate::RecognizerFactory factory = {}) {
    const QString folder = support.path();
    auto models = std::make_shared<WhisperModelRepo>(ModelDownloadRepo(),
                                                     [folder]() -> Task<QString> { co_return folder; });
    if (!factory) factory = scripted_speech::recognizers(script);
    service = std::make_unique<WhisperService>(WhisperService::Options{
        .models = models, .recognizers = std::move(factory), .logicalProcessors = [processors] { return processors; }});
    return *service;
  }

  // Has to match the layout `WhisperModelRepo` uses below its base folder, or the service would
  // not find what `layDown()` writes.
  QString modelFolder(const WhisperModel& model) const {
    return support.path() + QStringLiteral("/whisper-models/") + model.id;
  }
  WhisperModelPaths pathsOf(const WhisperModel& model) const {
    return WhisperModelRepo::modelPathsInDirectory(model, modelFolder(model));
  }
  // The model's files at their catalogue sizes, as sparse files of zeros.
  void layDown(const WhisperModel& model) {
    // A failed assertion ends this function only; the calling test goes on.
    ASSERT_TRUE(QDir().mkpath(modelFolder(model)));
    const WhisperModelPaths paths = pathsOf(model);
    for (const auto& [path, bytes] : {std::pair{paths.encoder, model.encoderBytes},
                                      std::pair{paths.decoder, model.decoderBytes},
                                      std::pair{paths.tokens, model.tokensBytes}}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.resize(bytes));
    }
  }

  // Waits for the answer, so requests sent this way run one after another; tests of overlapping
  // requests use `launch` instead.
  std::optional<QString> recognize(std::vector<float> samples, const QString& language,
                                   const WhisperModel& model = kSwedishSmall) {
    return runTask(service->recognizeSamples(std::move(samples), language, model));
  }

  QTemporaryDir support;
  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::unique_ptr<WhisperService> service;
};

TEST_F(WhisperServiceTest, NoSamplesOrAModelNotDownloadedGiveNullWithoutAWorker) {
  makeService();
  LogCapture log;

  layDown(kSwedishSmall);
  EXPECT_EQ(recognize({}, QStringLiteral("sv")), std::nullopt);

  EXPECT_EQ(recognize(samples(0.1f, 1600), QStringLiteral("sv"), kMultilingualSmall), std::nullopt);
  EXPECT_TRUE(log.messages().contains(
      QStringLiteral("Whisper recognition failed: Whisper model whisper-small-int8 is not downloaded")))
      << log.messages().join(u'\n').toStdString();

  EXPECT_TRUE(script->recognizers().empty());
  EXPECT_EQ(MapWorkerThread::running(), 0);
  EXPECT_EQ(service->runningModelId(), std::nullopt);
}

TEST_F(WhisperServiceTest, ConcurrentRequestsForOneModelAndLanguageShareOneWorker) {
  makeService(4);
  layDown(kSwedishSmall);
  LogCapture log;

  // Both are launched before either is waited for, so neither can count on a worker that has
  // already answered. The sample counts differ and the scripted text repeats them, which shows
  // that each request got its own answer.
  auto first = launch(service->recognizeSamples(samples(0.1f, 1600), QStringLiteral("sv"), kSwedishSmall));
  auto second = launch(service->recognizeSamples(samples(0.2f, 3200), QStringLiteral("sv"), kSwedishSmall));
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));

  EXPECT_EQ(first->value, QStringLiteral("heard 1600"));  // trimmed
  EXPECT_EQ(second->value, QStringLiteral("heard 3200"));
  const WhisperModelPaths paths = pathsOf(kSwedishSmall);
  WhisperRecognizerSettings expected;
  expected.encoderPath = paths.encoder;
  expected.decoderPath = paths.decoder;
  expected.tokensPath = paths.tokens;
  expected.language = QStringLiteral("sv");
  expected.provider = QStringLiteral("cpu");
  expected.numThreads = 2;
  ASSERT_EQ(script->recognizers().size(), 1u);
  EXPECT_EQ(script->recognizers().front(), expected);
  EXPECT_EQ(log.startingWith(QStringLiteral("🧠 Transcription isolate started")),
            QStringList{QStringLiteral("🧠 Transcription isolate started (cpu, threads=2)")});
  EXPECT_EQ(log.startingWith(QStringLiteral("🌐")),
            QStringList{QStringLiteral("🌐 Whisper isolate ready (model=kb-whisper-small-int8, lang=\"sv\")")});
  // Lengths and timings only, never the text.
  const QStringList decodes = log.startingWith(QStringLiteral("🧠 decode: "));
  ASSERT_EQ(decodes.size(), 2);
  // 16 samples make a millisecond: 1600 give 100 ms and 3200 give 200 ms. The inference time
  // varies from run to run, so only the text around it is checked.
  EXPECT_TRUE(decodes[0].startsWith(QStringLiteral("🧠 decode: 100ms audio → "))) << decodes[0].toStdString();
  EXPECT_TRUE(decodes[1].startsWith(QStringLiteral("🧠 decode: 200ms audio → "))) << decodes[1].toStdString();
  EXPECT_TRUE(decodes[1].endsWith(QStringLiteral("ms inference")));
  EXPECT_EQ(service->runningLanguage(), QStringLiteral("sv"));
}

TEST_F(WhisperServiceTest, DecodingThreadsFollowTheLogicalProcessors) {
  layDown(kSwedishSmall);
  // The step lies between 5 and 6 processors: 4 and 5 give 2 threads, 6 and 8 give 4.
  for (const auto& [processors, threads] : {std::pair{4, 2}, std::pair{5, 2}, std::pair{6, 4}, std::pair{8, 4}}) {
    // A new script for each round, set before `makeService` takes it, so that `recognizers()`
    // holds this round's one entry.
    script = std::make_shared<Script>();
    makeService(processors);
    EXPECT_TRUE(recognize(samples(0.1f, 160), QStringLiteral("sv")).has_value());
    ASSERT_EQ(script->recognizers().size(), 1u);
    EXPECT_EQ(script->recognizers().front().numThreads, threads) << processors << " processors";
  }
}

// A worker serves one pair of model and language. The three requests change first the language,
// then the model, so the recognizers made go 1, 2, 3 while those freed trail by one.
TEST_F(WhisperServiceTest, AnotherLanguageOrModelEndsTheWorkerAndStartsOneWithIt) {
  makeService();
  layDown(kSwedishSmall);
  layDown(kMultilingualSmall);
  LogCapture log;

  EXPECT_TRUE(recognize(samples(0.1f, 160), QStringLiteral("sv")).has_value());
  EXPECT_TRUE(recognize(samples(0.1f, 160), QString()).has_value());
  ASSERT_EQ(script->recognizers().size(), 2u);
  EXPECT_EQ(script->recognizers()[1].language, QString());
  // The old recognizer may be freed after the new worker has answered, so this is waited for.
  EXPECT_TRUE(spinUntil([&] { return script->freed() == 1; }));
  EXPECT_EQ(service->runningLanguage(), QString());

  EXPECT_TRUE(recognize(samples(0.1f, 160), QString(), kMultilingualSmall).has_value());
  ASSERT_EQ(script->recognizers().size(), 3u);
  EXPECT_EQ(script->recognizers()[2].encoderPath, pathsOf(kMultilingualSmall).encoder);
  EXPECT_TRUE(spinUntil([&] { return script->freed() == 2; }));

  EXPECT_EQ(log.startingWith(QStringLiteral("🔄")),
            (QStringList{
                QStringLiteral("🔄 Whisper isolate change (kb-whisper-small-int8 → kb-whisper-small-int8, sv → auto). "
                               "Respawning."),
                QStringLiteral("🔄 Whisper isolate change (kb-whisper-small-int8 → whisper-small-int8,  → auto). "
                               "Respawning."),
            }));
  EXPECT_TRUE(log.messages().contains(
      QStringLiteral("🌐 Whisper isolate ready (model=kb-whisper-small-int8, lang=\"auto\")")));
  EXPECT_EQ(MapWorkerThread::running(), 1);
}

// Requests that wait for a start with another language: only one of them starts the next worker.
TEST_F(WhisperServiceTest, RequestsWaitingForAStartOfAnotherLanguageStartOneWorkerBetweenThem) {
  makeService();
  layDown(kSwedishSmall);

  auto swedish = launch(service->recognizeSamples(samples(0.1f, 160), QStringLiteral("sv"), kSwedishSmall));
  auto english1 = launch(service->recognizeSamples(samples(0.1f, 320), QStringLiteral("en"), kSwedishSmall));
  auto english2 = launch(service->recognizeSamples(samples(0.1f, 480), QStringLiteral("en"), kSwedishSmall));
  ASSERT_TRUE(spinUntil([&] { return swedish->done && english1->done && english2->done; }));

  EXPECT_EQ(english1->value, QStringLiteral("heard 320"));
  EXPECT_EQ(english2->value, QStringLiteral("heard 480"));
  // Three would mean that both English requests, once the Swedish start was over, had each
  // replaced the worker.
  ASSERT_EQ(script->recognizers().size(), 2u);
  EXPECT_EQ(script->recognizers()[1].language, QStringLiteral("en"));
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 1; }));
}

TEST_F(WhisperServiceTest, DisposeAnswersAnOutstandingRequestWithNullAndTheWorkerEnds) {
  makeService();
  layDown(kSwedishSmall);

  auto held = launch(service->recognizeSamples(samples(kHold, 160), QStringLiteral("sv"), kSwedishSmall));
  // Waits until the worker is inside the decode, so that the disposal meets a request already
  // handed over and not one still on its way.
  ASSERT_TRUE(spinUntil([&] { return script->holding() == 1; }));
  runTask(service->disposeIsolate());

  // The gate is still closed, so the null cannot come from a finished decode: the disposal itself
  // has answered the request.
  ASSERT_TRUE(spinUntil([&] { return held->done; }));
  EXPECT_EQ(held->value, std::nullopt);
  EXPECT_EQ(service->runningModelId(), std::nullopt);

  // Only now can the worker leave the decode, free its recognizer and end; the disposal did not
  // wait for it.
  script->open();
  EXPECT_TRUE(spinUntil([&] { return script->freed() == 1 && MapWorkerThread::running() == 0; }));
  // The next request starts a new worker.
  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), QStringLiteral("heard 160"));
  EXPECT_EQ(script->recognizers().size(), 2u);
}

TEST_F(WhisperServiceTest, NothingFoundGivesNullNotAnEmptyText) {
  makeService();
  layDown(kSwedishSmall);
  EXPECT_EQ(recognize(samples(kSilence, 160), QStringLiteral("sv")), std::nullopt);
}

TEST_F(WhisperServiceTest, ADecodeErrorAnswersNullAndTheWorkerStays) {
  makeService();
  layDown(kSwedishSmall);
  LogCapture log;

  // A failed decode costs just this request, unlike a failed load, which ends the worker: the next
  // samples go to the same recognizer.
  EXPECT_EQ(recognize(samples(kFail, 160), QStringLiteral("sv")), std::nullopt);
  EXPECT_EQ(recognize(samples(0.1f, 320), QStringLiteral("sv")), QStringLiteral("heard 320"));

  EXPECT_EQ(script->recognizers().size(), 1u);
  EXPECT_EQ(script->freed(), 0);
  EXPECT_TRUE(log.messages().contains(QStringLiteral("🧠 isolate decode error: scripted failure")));
}

TEST_F(WhisperServiceTest, DeletingTheModelTheWorkerHoldsEndsItFirstAnotherLeavesItRunning) {
  makeService();
  layDown(kSwedishSmall);
  layDown(kMultilingualSmall);
  EXPECT_TRUE(recognize(samples(0.1f, 160), QStringLiteral("sv")).has_value());

  runTask(service->deleteDownloadedModel(kMultilingualSmall));
  EXPECT_FALSE(QDir(modelFolder(kMultilingualSmall)).exists());
  EXPECT_EQ(service->runningModelId(), kSwedishSmall.id);
  // An ending worker could free its recognizer a little later, so one look right after the
  // deletion proves nothing; the count has to stay at 0 for a while.
  EXPECT_TRUE(holdsFor(50, [&] { return script->freed() == 0; }));

  runTask(service->deleteDownloadedModel(kSwedishSmall));
  EXPECT_FALSE(QDir(modelFolder(kSwedishSmall)).exists());
  EXPECT_EQ(service->runningModelId(), std::nullopt);
  EXPECT_TRUE(spinUntil([&] { return script->freed() == 1 && MapWorkerThread::running() == 0; }));
  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), std::nullopt);
}

TEST_F(WhisperServiceTest, ARecognizerThatFailsToLoadFailsTheStartAndTheNextRequestTriesAgain) {
  makeService();
  layDown(kSwedishSmall);
  LogCapture log;
  // Set before the first request, because the recognizer is created when a worker starts, not in
  // `makeService`.
  script->failCreation(QStringLiteral("Failed to create offline recognizer. Please check your config"));

  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), std::nullopt);
  EXPECT_TRUE(log.messages().contains(
      QStringLiteral("Whisper recognition failed: Failed to create offline recognizer. Please check your config")));
  EXPECT_EQ(service->runningModelId(), std::nullopt);
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
  // Files the library cannot load are no download: they are gone and fetched anew.
  EXPECT_FALSE(QDir(modelFolder(kSwedishSmall)).exists());
  EXPECT_FALSE(runTask(service->isModelDownloaded(kSwedishSmall)));

  script->failCreation(std::nullopt);
  // The failed load removed the folder, so the files have to be laid down again; lifting the
  // failure alone would leave the model not downloaded.
  layDown(kSwedishSmall);
  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), QStringLiteral("heard 160"));
  EXPECT_EQ(script->recognizers().size(), 1u);  // the one created
}

// The speech library itself: files of the right size that are no model are refused before the
// library opens them (it would end the process), and the request gives null.
TEST_F(WhisperServiceTest, WithTheSpeechLibraryADamagedModelGivesNullAndLeavesNoWorker) {
  // Builds recognizers with the real library; the zeros that `layDown` leaves in the files serve
  // as the damage.
  makeService(8, [](const WhisperRecognizerSettings& settings) -> std::unique_ptr<OfflineRecognizer> {
    return SherpaOfflineRecognizer::create(shippedLibrary(), settings);
  });
  layDown(kSwedishSmall);
  LogCapture log;

  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), std::nullopt);
  const QString expected =
      QStringLiteral("Whisper recognition failed: The model file %1 is damaged: it is not an ONNX model")
          .arg(pathsOf(kSwedishSmall).encoder);
  EXPECT_TRUE(log.messages().contains(expected)) << log.messages().join(u'\n').toStdString();
  EXPECT_EQ(service->runningModelId(), std::nullopt);
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

// The speech library itself over a model cut short (a real model's first half, padded with zeros
// to the catalogue's size): the library cannot parse it, the model is removed and announced, and a
// later request finds it not downloaded instead of loading it again.
TEST_F(WhisperServiceTest, WithTheSpeechLibraryAModelCutShortIsRemovedAndAnnounced) {
  makeService(8, [](const WhisperRecognizerSettings& settings) -> std::unique_ptr<OfflineRecognizer> {
    return SherpaOfflineRecognizer::create(shippedLibrary(), settings);
  });
  layDown(kSwedishSmall);
  QFile real(QStringLiteral(":/assets/silero_vad.onnx"));
  ASSERT_TRUE(real.open(QIODevice::ReadOnly));
  // The start of a real model gets past the check that refuses plain zeros, so that it is the
  // library's parser that fails.
  const QByteArray head = real.readAll().left(real.size() / 2);
  for (const QString& path : {pathsOf(kSwedishSmall).encoder, pathsOf(kSwedishSmall).decoder}) {
    QFile file(path);
    // Opened without truncation, so the file keeps its catalogue size and the zeros after the new
    // head.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(head), head.size());
  }
  // The download check has to accept the files, or the request would end as not downloaded and the
  // library would not be reached.
  ASSERT_TRUE(runTask(service->isModelDownloaded(kSwedishSmall)));
  QStringList damaged;
  const Subscription listening = service->damagedModels().listen([&](const QString& id) { damaged << id; });

  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), std::nullopt);
  // The announcement may come after the request's answer, so it is waited for.
  EXPECT_TRUE(spinUntil([&] { return !damaged.isEmpty(); }));
  EXPECT_EQ(damaged, QStringList{kSwedishSmall.id});
  EXPECT_FALSE(QDir(modelFolder(kSwedishSmall)).exists());
  EXPECT_FALSE(runTask(service->isModelDownloaded(kSwedishSmall)));
  EXPECT_EQ(service->runningModelId(), std::nullopt);

  // Not loaded again: the next request only finds the model missing.
  EXPECT_EQ(recognize(samples(0.1f, 160), QStringLiteral("sv")), std::nullopt);
  EXPECT_EQ(damaged.size(), 1);
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

// The worker's start with the speech library and a configuration whose files are missing: the
// library refuses it and the start fails with that, naming the files.
TEST(TranscriptionIsolate, WithTheSpeechLibraryMissingFilesFailTheStart) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString encoder = folder.filePath(QStringLiteral("encoder.onnx"));
  const QString decoder = folder.filePath(QStringLiteral("decoder.onnx"));
  const QString tokens = folder.filePath(QStringLiteral("tokens.txt"));
  {
    // The tokens file exists, so the message has to list the encoder and decoder alone as missing.
    QFile file(tokens);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a 0\n");
  }

  // Works on the isolate directly, without the service that turns a failed start into null, so the
  // exception itself can be seen.
  auto isolate = std::make_unique<TranscriptionIsolate>(
      [](const WhisperRecognizerSettings& settings) -> std::unique_ptr<OfflineRecognizer> {
        return SherpaOfflineRecognizer::create(shippedLibrary(), settings);
      },
      4);
  // Caught by hand to compare the message; an error of another type leaves the test body, which
  // GoogleTest reports as a failure.
  try {
    runTask(isolate->start(encoder, decoder, QStringLiteral("sv"), tokens));
    ADD_FAILURE() << "the worker started without its model";
  } catch (const SpeechLibraryError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Failed to create offline recognizer. Please check your config "
                                              "(missing: %1, %2)")
                                   .arg(encoder, decoder));
  }
  EXPECT_FALSE(isolate->isReady());
  // After a failed start a request is answered with null instead of waiting for a recognizer that
  // will not come.
  EXPECT_EQ(runTask(isolate->recognize(samples(0.1f, 160))), std::nullopt);
  // No fixture waits here, so the test itself makes sure that the thread is gone.
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

}  // namespace

}  // namespace whisper_service_test
