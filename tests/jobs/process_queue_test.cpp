// The developer process-queue tool against the storage fake: listing the queue, the download into
// a temporary folder of its own (plain names only), a whole run through the real Whisper service
// (scripted recognizer) and the scripted language model with its outputs, runs that give nothing
// (busy, undecodable, no speech), bins that time out, and the decoder: the host's channel when it
// answers, else the module's WAV reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/errors/argument_error.h"
#include "jobs/gemma_engine.h"
#include "jobs/process_queue_audio.h"
#include "jobs/process_queue_repo.h"
#include "jobs/process_queue_service.h"
#include "platform/audio_decoder.h"
#include "platform/native_language_model_runtime.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "recording/corrections_dictionary.h"
#include "recording/map_worker.h"
#include "recording/offline_vad_chunker.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/scripted_speech.h"
#include "recording/vad_model_repo.h"
#include "recording/vad_runtime_repo.h"
#include "recording/vad_test_audio.h"
#include "recording/whisper_model_repo.h"
#include "recording/whisper_service.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "support/scripted_language_model_runtime.h"
#include "support/storage_test_env.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace process_queue_test {

namespace {

// The user signed in when each fixture test starts, and the first part of the object names that
// queue() and item() build. Several expected strings spell it out as "uidAnna", so a change here
// has to be made there too.
const QString kUid = QStringLiteral("uidAnna");

// A WAV file of 16-bit samples.
QByteArray wav16(const std::vector<qint16>& samples, int rate, int channels) {
  QByteArray data(qsizetype(samples.size()) * 2, Qt::Uninitialized);
  for (size_t i = 0; i < samples.size(); ++i) qToLittleEndian<qint16>(samples[i], data.data() + 2 * i);
  // The header starts as the one for the app's own recordings, and the four fields below are
  // overwritten at their fixed WAV offsets. For 8000 Hz mono the byte rate becomes 16000 and the
  // block size 2; for stereo both double. The bits per sample at offset 34 keep the header's
  // value.
  QByteArray out = PcmAudioFormatRepo::wavHeader(data.size());
  qToLittleEndian<quint16>(quint16(channels), out.data() + 22);
  qToLittleEndian<quint32>(quint32(rate), out.data() + 24);
  qToLittleEndian<quint32>(quint32(rate * channels * 2), out.data() + 28);
  qToLittleEndian<quint16>(quint16(channels * 2), out.data() + 32);
  return out + data;
}

// A WAV file of 32-bit float samples with an extra chunk before the data.
QByteArray wavFloat(const std::vector<float>& samples, int rate, int channels) {
  QByteArray fmt(16, '\0');
  // Format code 3 is IEEE float in the WAV standard. At 48000 Hz stereo the byte rate below is
  // 48000 * 2 * 4 = 384000 and the block size 8.
  qToLittleEndian<quint16>(3, fmt.data());
  qToLittleEndian<quint16>(quint16(channels), fmt.data() + 2);
  qToLittleEndian<quint32>(quint32(rate), fmt.data() + 4);
  qToLittleEndian<quint32>(quint32(rate * channels * 4), fmt.data() + 8);
  qToLittleEndian<quint16>(quint16(channels * 4), fmt.data() + 12);
  qToLittleEndian<quint16>(32, fmt.data() + 14);
  QByteArray data(qsizetype(samples.size()) * 4, Qt::Uninitialized);
  for (size_t i = 0; i < samples.size(); ++i) qToLittleEndian<float>(samples[i], data.data() + 4 * i);
  // One RIFF chunk: a four-letter id, the body's size in little-endian, then the body. A body of
  // odd length gets a padding byte that the size does not count, so the three bytes of "odd"
  // announce 3 and take up 4.
  auto chunk = [](const char* id, const QByteArray& body) -> QByteArray {
    QByteArray c(id, 4);
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), size.data());
    return c + size + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
  };
  // The LIST chunk stands between format and data so that a reader must walk the chunks instead of
  // expecting samples at byte 44. A reader that forgot the padding byte would look for "data" one
  // byte too early.
  const QByteArray body = QByteArray("WAVE") + chunk("fmt ", fmt) + chunk("LIST", "odd") + chunk("data", data);
  QByteArray riff("RIFF");
  QByteArray size(4, '\0');
  // The outer size counts all that follows it, "WAVE" included, but not the eight bytes of "RIFF"
  // and the size itself.
  qToLittleEndian<quint32>(quint32(body.size()), size.data());
  return riff + size + body;
}

// With the scripted detector the sound does not matter, as the segments come from
// detector->onFlush; with the speech library's detector the silence itself is what is tested.
QByteArray silentWav(double seconds) { return PcmAudioFormatRepo::wavFromPcmBytes(vad_test::silence(seconds)); }

// Every chunk of a source, with the total it announced.
struct Decoded {
  QByteArray pcm;
  // A list rather than one number, so that comparing it with a single entry also proves that the
  // total was announced exactly once.
  QList<qint64> totals;
};
// Decoder and path are taken by value: the coroutine may be suspended after the caller's
// temporaries are gone, and its frame then holds copies of its own.
Task<Decoded> readAll(PcmDecoder decode, QString path) {
  // Shared with the start callback, which the source may hold on to, so the list it appends to
  // lives as long as the callback does.
  auto out = std::make_shared<Decoded>();
  std::unique_ptr<PcmChunkSource> source = decode(path, [out](qint64 total) { out->totals << total; });
  for (;;) {
    Task<std::optional<QByteArray>> reading = source->next();
    std::optional<QByteArray> chunk = co_await std::move(reading);
    // The missing value ends the stream; an empty chunk would merely add nothing and the reading
    // would go on.
    if (!chunk) break;
    out->pcm += *chunk;
  }
  Decoded result = *out;
  co_return result;
}

// Turns little-endian bytes back into samples whatever the host's byte order. An odd last byte
// would be dropped by the division.
std::vector<qint16> samplesOf(const QByteArray& pcm) {
  std::vector<qint16> out(size_t(pcm.size() / 2));
  for (size_t i = 0; i < out.size(); ++i) out[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
  return out;
}

// Holds the fakes and builds the service over them. A test first fills the queue, the detector's
// segments and the model's answers, then calls makeService() and runs an item. The uid is read
// anew at each call of the repository, so a test can sign out midway, whereas engineInUse is
// copied by makeService() and must be set before it.
class ProcessQueueTest : public ::testing::Test {
 protected:
  // The model's files have to lie in the support folder before a run looks for them. This model id
  // is also the one that the expected log lines and the uploaded result name.
  void SetUp() override {
    ASSERT_TRUE(temporary.isValid() && documents.isValid() && support.isValid());
    layDown(*WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8")));
  }
  // The order matters. Opening the script frees a recognizer still on hold, which would otherwise
  // keep its worker thread alive. The service goes before the Whisper service because it holds a
  // plain pointer to it. The wait at the end keeps a worker of this test from running on into the
  // next.
  void TearDown() override {
    script->open();
    service.reset();
    whisper.reset();
    EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
  }

  std::shared_ptr<ProcessQueueRepo> makeRepo() {
    ProcessQueueRepo::Options o;
    // Reads the member at each call, so uid.reset() in a test signs the user out for a repository
    // already made.
    o.currentUid = [this] { return uid; };
    o.storage = env.client.get();
    const QString tmp = temporary.path();
    const QString docs = documents.path();
    o.temporary = [tmp]() -> Task<QString> { co_return tmp; };
    o.documents = [docs]() -> Task<QString> { co_return docs; };
    // A fixed clock with 123 milliseconds and 456 microseconds, which makes the result's object
    // name predictable: it ends in "18-30-00-123456.json".
    o.now = [] { return PreciseDateTime(QDateTime(QDate(2026, 12, 13), QTime(18, 30, 0, 123)), 456); };
    return std::make_shared<ProcessQueueRepo>(o);
  }

  // The service on the storage fake, the real Whisper service with a scripted recognizer, the
  // scripted language model and either the scripted detector (segments from `detector`) or the
  // speech library's Silero detector.
  ProcessQueueService& makeService(bool sherpaVad = false) {
    const QString folder = support.path();
    // Rooted in the same folder where layDown() put files of the sizes the registry gives for the
    // model.
    auto models = std::make_shared<WhisperModelRepo>(ModelDownloadRepo(), [folder]() -> Task<QString> { co_return folder; });
    whisper = std::make_unique<WhisperService>(WhisperService::Options{
        .models = models, .recognizers = scripted_speech::recognizers(script), .logicalProcessors = [] { return 4; }});
    ProcessQueueService::Options o;
    o.repo = makeRepo();
    o.engine = engineInUse;
    o.dictionary = &dictionary;
    o.whisper = whisper.get();
    // Counts the calls and reports no progress of its own, so a test can tell that a run synced
    // the corrections once.
    o.syncCorrections = [this](std::function<void(const QString&)>) -> Task<void> {
      ++syncs;
      co_return;
    };
    // Keeps the order of the switches: a run that cleans up after itself leaves exactly true, then
    // false.
    o.wakelock = [this](bool on) -> Task<void> {
      wakelocks << on;
      co_return;
    };
    // The factory keeps the log itself rather than the fixture. It is the same object the test
    // fills, so segments set after makeService() would still be seen.
    auto log = detector;
    o.newChunker = [folder, log, sherpaVad] {
      VadModelRepo vadModel([folder]() -> Task<QString> { co_return folder; }, VadModelRepo::assetPath());
      if (sherpaVad) {
        return std::make_unique<OfflineVadChunker>(vadModel, [](const VadSettings& settings, const QString& path) {
          // Static, so the library object is built at the first use and shared by the detectors
          // made later in this process.
          static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
          return SherpaVoiceActivityDetector::create(shipped, settings, path, VadModelRepo::kModelBytes);
        });
      }
      // Settings and model path are ignored: this detector plays back the segments laid in the
      // log, whatever the audio holds.
      return std::make_unique<OfflineVadChunker>(vadModel, [log](const VadSettings&, const QString&) {
        return std::make_unique<vad_test::ScriptedDetector>(log);
      });
    };
    o.timers = [this](std::chrono::milliseconds interval, std::function<void()> onTick) {
      // Long intervals, such as the limit of 180 seconds for a bin, go to the fake clock and pass
      // only when a test advances it. Intervals below one second stay on real Qt timers, so the
      // run's short ticks go on by themselves.
      if (interval >= std::chrono::seconds(1)) return limits.factory()(interval, std::move(onTick));
      return qtPeriodicTimers()(interval, std::move(onTick));
    };
    service = std::make_unique<ProcessQueueService>(o);
    // Both streams are recorded from before the run starts, so steps that last a moment are still
    // found in the lists afterwards.
    labels = service->progressLabel.listen([this](const QString& label) { seenLabels << label; });
    values = service->progressValue.listen([this](const std::optional<double>& v) { seenValues << v; });
    return *service;
  }

  // Creates the three model files at the exact sizes the registry states but without real content;
  // the recognizer is scripted and needs none.
  void layDown(const WhisperModel& model) {
    const QString dir = support.path() + QStringLiteral("/whisper-models/") + model.id;
    ASSERT_TRUE(QDir().mkpath(dir));
    const WhisperModelPaths paths = WhisperModelRepo::modelPathsInDirectory(model, dir);
    for (const auto& [path, bytes] : {std::pair{paths.encoder, model.encoderBytes},
                                      std::pair{paths.decoder, model.decoderBytes},
                                      std::pair{paths.tokens, model.tokensBytes}}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      // Growing an empty file fills it with zeros, so the size is right without writing the bytes
      // out.
      ASSERT_TRUE(file.resize(bytes));
    }
  }

  // Files go under kUid and not under the current uid, so signing out in a test does not change
  // where they are put.
  void queue(const QString& name, const QByteArray& bytes) {
    env.fake.putObject(env.bucket(), kUid + QStringLiteral("/process-queue/") + name, bytes, QStringLiteral("audio/wav"));
  }
  // Builds the path that queue() uses without asking whether the object exists, which is how a
  // test gets an item for a file that is gone.
  ProcessQueueItem item(const QString& name) const { return {name, kUid + QStringLiteral("/process-queue/") + name}; }
  // Hidden entries count too, so an empty list means that a run left nothing at all behind.
  QStringList leftInTemporary() const {
    return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  // An empty string stands for a report that was not written as well as for an empty one; the
  // tests use it to show that a run wrote nothing.
  QString report() const {
    QFile f(QDir(documents.path()).filePath(QStringLiteral("phase2_result.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Takes each POST the fake received as an upload and returns its target as sent, still
  // percent-encoded.
  QStringList uploadedResults() const {
    QStringList out;
    for (const auto& r : env.fake.requests())
      if (r.method == "POST") out << QString::fromUtf8(r.rawTarget);
    return out;
  }

  StorageTestEnv env;
  QTemporaryDir temporary;
  QTemporaryDir documents;
  QTemporaryDir support;
  // No value means signed out.
  std::optional<QString> uid = kUid;
  // Its answers are used up in order: a run asks for the correction first and the summary second.
  // It is declared before the engine, whose initializer needs it.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime = std::make_shared<ScriptedLanguageModelRuntime>();
  GemmaEngine engine{runtime, QStringLiteral("windows_x64")};
  // The real runtime binding where no runtime library is installed.
  GemmaEngine engineWithoutRuntime{
      std::make_shared<NativeLanguageModelRuntime>(QStringList{QStringLiteral("/nonexistent/dr_lm_runtime")}),
      QStringLiteral("windows_x64")};
  // Read once by makeService(), so a test that wants the other engine points this at it
  // beforehand.
  GemmaEngine* engineInUse = &engine;
  CorrectionsDictionary dictionary;
  std::shared_ptr<scripted_speech::Script> script = std::make_shared<scripted_speech::Script>();
  std::unique_ptr<WhisperService> whisper;
  std::shared_ptr<vad_test::DetectorLog> detector = std::make_shared<vad_test::DetectorLog>();
  FakeTimers limits;
  std::unique_ptr<ProcessQueueService> service;
  int syncs = 0;
  QList<bool> wakelocks;
  Subscription labels;
  Subscription values;
  QStringList seenLabels;
  QList<std::optional<double>> seenValues;
};

}  // namespace

// ---- the repository ----

TEST_F(ProcessQueueTest, TheQueueListsOnlyTheFilesDirectlyInTheFolderAndNothingWhenSignedOut) {
  // Put in the order b, a, and expected back as a, b. The objects in the subfolder "old" and under
  // another user's folder must not show up.
  queue(QStringLiteral("b visit.wav"), "b");
  queue(QStringLiteral("a.wav"), "a");
  env.fake.putObject(env.bucket(), kUid + QStringLiteral("/process-queue/old/c.wav"), "c");
  env.fake.putObject(env.bucket(), QStringLiteral("uidOther/process-queue/d.wav"), "d");
  auto repo = makeRepo();
  const QList<ProcessQueueItem> items = runTask(repo->listCurrentQueueItems());
  EXPECT_EQ(items, (QList<ProcessQueueItem>{item(QStringLiteral("a.wav")), item(QStringLiteral("b visit.wav"))}));

  uid.reset();
  // Drops the requests of the first listing, so the empty log below proves that the signed-out
  // call did not reach storage at all.
  env.fake.clearRequests();
  EXPECT_TRUE(runTask(repo->listCurrentQueueItems()).isEmpty());
  EXPECT_TRUE(env.fake.requests().isEmpty());
  EXPECT_EQ(repo->currentQueuePath(), std::nullopt);
}

TEST_F(ProcessQueueTest, ResultNamesDropOnlyTheLastExtensionAndCarryTheUploadTime) {
  // The last dot counts only when something follows it: "visit." stays whole, while ".wav" is all
  // extension and leaves an empty base.
  const struct {
    const char* fileName;
    const char* base;
  } cases[] = {{"visit.2024.wav", "visit.2024"}, {"visit", "visit"}, {"visit.", "visit."},
               {".wav", ""},                     {"a.b.c.m4a", "a.b.c"}};
  for (const auto& c : cases) EXPECT_EQ(ProcessQueueRepo::resultBaseName(QString::fromUtf8(c.fileName)), c.base) << c.fileName;

  const PreciseDateTime withMicros(QDateTime(QDate(2026, 12, 13), QTime(18, 30, 0, 123)), 456);
  EXPECT_EQ(ProcessQueueRepo::timestampText(withMicros), QStringLiteral("2026-12-13T18:30:00.123456"));
  // In the object name the colons and the dot of the time turn into hyphens, while the dot in
  // "visit.2024" stays, since only the time text is rewritten.
  EXPECT_EQ(ProcessQueueRepo::resultPath(QStringLiteral("visit.2024.wav"), withMicros, kUid),
            QStringLiteral("uidAnna/process-queue-results/visit.2024_2026-12-13T18-30-00-123456.json"));
  // Without microseconds the fraction has three digits, and its last zero is kept: "120", not "12"
  // or "120000".
  const PreciseDateTime wholeMillis(QDateTime(QDate(2026, 12, 13), QTime(18, 30, 0, 120)));
  EXPECT_EQ(ProcessQueueRepo::resultPath(QStringLiteral("visit"), wholeMillis, kUid),
            QStringLiteral("uidAnna/process-queue-results/visit_2026-12-13T18-30-00-120.json"));
}

TEST_F(ProcessQueueTest, ADownloadLandsInAFolderOfItsOwnAndANameThatIsNoPlainFileNameIsRefused) {
  queue(QStringLiteral("visit.wav"), "RIFF-bytes");
  auto repo = makeRepo();
  const ProcessQueueLocalFile local = runTask(repo->downloadToTempFile(item(QStringLiteral("visit.wav"))));
  EXPECT_EQ(QFileInfo(local.path).fileName(), QStringLiteral("visit.wav"));
  // Going up two levels from the file reaches the temporary folder, so there is exactly one folder
  // of the download's own in between.
  EXPECT_EQ(QFileInfo(QFileInfo(local.path).absolutePath()).absolutePath(), QFileInfo(temporary.path()).absoluteFilePath());
  QFile copy(local.path);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("RIFF-bytes"));
  // Windows does not delete a file that is still open, so the copy is closed before the removal is
  // tested.
  copy.close();
  // The folder made for the download has to go along with the file, or the check below would find
  // it.
  ProcessQueueRepo::deleteLocalFile(local);
  EXPECT_TRUE(leftInTemporary().isEmpty());
  // No file is accepted and does nothing, as for a run that failed before its download.
  ProcessQueueRepo::deleteLocalFile(std::nullopt);

  // Storage object names may hold a backslash or be a dot name; none of them becomes a path.
  for (const char* name : {"..", ".", "..\\..\\evil.wav", "sub\\visit.wav", "", "a/b.wav"}) {
    const QString fileName = QString::fromUtf8(name);
    EXPECT_FALSE(ProcessQueueRepo::isPlainFileName(fileName)) << name;
    // None of these objects was put into storage, so the error type tells the cases apart: the
    // name is refused, rather than the object not found.
    EXPECT_THROW(runTask(repo->downloadToTempFile({fileName, kUid + QStringLiteral("/process-queue/") + fileName})),
                 ArgumentError)
        << name;
  }
  EXPECT_TRUE(leftInTemporary().isEmpty());
  // Two dots are refused only when they are the whole name; inside a longer name they, spaces and
  // letters beyond ASCII are fine.
  for (const char* name : {"visit..wav", "..visit.wav", "Möte 10.30.wav"})
    EXPECT_TRUE(ProcessQueueRepo::isPlainFileName(QString::fromUtf8(name))) << name;
}

// ---- a whole run ----

TEST_F(ProcessQueueTest, ARunBinsTheSpeechCorrectsSummarisesAndWritesItsOutputs) {
  // Three segments of 150,000 samples: the first two share a bin of 300,000, the third would
  // overflow it and goes into a second bin.
  detector->onFlush = {{0, scripted_speech::samples(0.25f, 150000)},
                       {150000, scripted_speech::samples(0.25f, 150000)},
                       {300000, scripted_speech::samples(0.25f, 150000)}};
  // The scripted segments reach 450,000 samples, about 28 seconds, though this file lasts two; the
  // detector does not derive them from the audio.
  queue(QStringLiteral("visit.2024.wav"), silentWav(2.0));
  // The first answer serves the correction, the second the summary; swapped, the two results
  // checked below would trade places.
  runtime->script().answers.push_back({QStringLiteral("korrigerad text")});
  runtime->script().answers.push_back({QStringLiteral("Sammanfattning")});
  ProcessQueueService& s = makeService();
  LogCapture log;

  const std::optional<ProcessQueueResult> result = runTask(s.transcribeFull(item(QStringLiteral("visit.2024.wav"))));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->transcript, QStringLiteral("korrigerad text"));
  EXPECT_EQ(result->summary, QStringLiteral("Sammanfattning"));
  // The recognizer got the two bins; the model got their joined text.
  ASSERT_EQ(runtime->calls().userTexts.size(), 2);
  // The scripted recognizer answers "heard" and the number of samples it got, so the text shows
  // how the segments were binned: 150,000 + 150,000, then 150,000.
  EXPECT_TRUE(runtime->calls().userTexts[0].contains(QStringLiteral("heard 300000 heard 150000")));
  // One recognizer served both bins; a new one for each would make this 2.
  ASSERT_EQ(script->recognizers().size(), 1u);
  EXPECT_TRUE(script->recognizers()[0].language.isEmpty()) << "the language is detected";

  // Outputs: the local report and the result object in its key order.
  EXPECT_EQ(report(), QStringLiteral("===== RAW TRANSCRIPT =====\nheard 300000 heard 150000\n\n"
                                     "===== CORRECTED TRANSCRIPT =====\nkorrigerad text\n\n"
                                     "===== SUMMARY =====\nSammanfattning\n"));
  // Masks out all but the read rights of group and others and expects none left, since the report
  // holds the whole transcript in plain text.
  EXPECT_EQ(QFile(QDir(documents.path()).filePath(QStringLiteral("phase2_result.txt"))).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
  const QString resultName = QStringLiteral("uidAnna/process-queue-results/visit.2024_2026-12-13T18-30-00-123456.json");
  const std::optional<StorageFakeServer::Object> object = env.fake.object(env.bucket(), resultName);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->contentType, QStringLiteral("application/json"));
  // Compared as text and not as parsed JSON, so the order of the keys is fixed here too. The time
  // inside keeps its colons, unlike the one in the object's name.
  EXPECT_EQ(object->data.toStdString(),
            R"({"audioFile":"visit.2024.wav","timestamp":"2026-12-13T18:30:00.123456","model":"kb-whisper-small-int8",)"
            R"("rawTranscript":"heard 300000 heard 150000","correctedTranscript":"korrigerad text","summary":"Sammanfattning"})");
  EXPECT_TRUE(env.fake.object(env.bucket(), kUid + QStringLiteral("/process-queue/visit.2024.wav"))) << "the file stays queued";

  // The steps as the panel saw them; the decode had a known length.
  for (const char* label : {"Synkar korrigeringslista…", "Laddar ner ljud…", "Förbereder transkribering…",
                            "Transkriberar… (0 avsnitt)", "Korrigerar transkription…", "Sammanfattar…",
                            "Laddar upp resultat…"}) {
    EXPECT_TRUE(seenLabels.contains(QString::fromUtf8(label))) << label;
  }
  // The WAV reader announces its total, so the bar can reach 1.0; a decoder without a total gives
  // no value instead.
  EXPECT_TRUE(seenValues.contains(std::optional<double>(1.0)));
  EXPECT_EQ(s.progressLabel.value(), QString());
  EXPECT_EQ(s.progressValue.value(), std::nullopt);
  EXPECT_FALSE(s.busy());
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(wakelocks, (QList<bool>{true, false}));
  EXPECT_FALSE(engine.isOpen());
  EXPECT_EQ(whisper->runningModelId(), std::nullopt);
  EXPECT_TRUE(leftInTemporary().isEmpty());

  // The log tells sizes and paths, never what was said.
  const QStringList lines = log.messages();
  EXPECT_TRUE(lines.contains(QStringLiteral("🗣️ [phase2] model=kb-whisper-small-int8; decode→VAD→whisper…")));
  // "heard 300000 heard 150000" is 12 + 1 + 12 = 25 characters. The 3 counts the detector's
  // segments, not the two bins. The line is matched up to the "(+" because what follows varies.
  EXPECT_EQ(lines.filter(QStringLiteral("🗣️ [phase2] transcript: 25 chars, 3 segments (+")).size(), 1);
  EXPECT_TRUE(lines.contains(QStringLiteral("☁️ [phase2] uploaded result → ") + resultName));
  EXPECT_EQ(lines.filter(QStringLiteral("✅ [phase2] done (visit.2024.wav) in ")).size(), 1);
  // Checks every captured line for words of the raw text, the correction and the summary, so a new
  // log line that quotes any of them fails here.
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(QStringLiteral("heard")) || line.contains(QStringLiteral("korrigerad")) ||
                 line.contains(QStringLiteral("Sammanfattning")))
        << line.toStdString();
  }
}

TEST_F(ProcessQueueTest, AnEmptyCorrectionSummarisesTheRawTextAndSignedOutNothingIsUploaded) {
  detector->onFlush = {{0, scripted_speech::samples(0.25f, 1600)}};
  queue(QStringLiteral("visit.wav"), silentWav(0.5));
  runtime->script().answers.push_back({});  // no correction
  runtime->script().answers.push_back({});  // no summary
  ProcessQueueService& s = makeService();
  LogCapture log;
  // The run is kept in a variable instead of going straight to runTask(), so that the uid can
  // change before the result would be uploaded.
  Task<std::optional<ProcessQueueResult>> run = s.transcribeFull(item(QStringLiteral("visit.wav")));
  uid.reset();  // signed out while the run goes on: the result is not uploaded
  const std::optional<ProcessQueueResult> result = runTask(std::move(run));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->transcript, QStringLiteral("heard 1600"));
  EXPECT_EQ(result->summary, std::nullopt);
  ASSERT_EQ(runtime->calls().userTexts.size(), 2);
  // The second request is the one for the summary. It carries the raw text because the correction
  // came back empty.
  EXPECT_TRUE(runtime->calls().userTexts[1].contains(QStringLiteral("heard 1600")));
  // The raw text stands in for the correction in the result, but the report still says that there
  // was none.
  EXPECT_EQ(report(), QStringLiteral("===== RAW TRANSCRIPT =====\nheard 1600\n\n===== CORRECTED TRANSCRIPT =====\n(none)\n\n"
                                     "===== SUMMARY =====\n(none)\n"));
  EXPECT_TRUE(uploadedResults().isEmpty());
  EXPECT_TRUE(log.messages().contains(QStringLiteral("⚠️ [phase2] correction failed/empty — summarizing raw transcript")));
  EXPECT_TRUE(log.messages().contains(QStringLiteral("⚠️ [phase2] no cloud queue user — skipping result upload")));
}

TEST_F(ProcessQueueTest, AModelThatCannotBeOpenedLeavesTheRawTranscriptWritten) {
  detector->onFlush = {{0, scripted_speech::samples(0.25f, 1600)}};
  queue(QStringLiteral("visit.wav"), silentWav(0.5));
  // Has to come before makeService(), which copies the pointer.
  engineInUse = &engineWithoutRuntime;
  ProcessQueueService& s = makeService();
  LogCapture log;
  EXPECT_EQ(runTask(s.transcribeFull(item(QStringLiteral("visit.wav")))), std::nullopt);
  EXPECT_EQ(log.startingWith("❌ [phase2] error: On-device language-model runtime unavailable: ").size(), 1);
  // The run as a whole gives nothing, yet the recognized text is on disk: writing it does not
  // depend on the model being opened.
  EXPECT_EQ(report(), QStringLiteral("===== RAW TRANSCRIPT =====\nheard 1600\n\n===== CORRECTED TRANSCRIPT =====\n(none)\n\n"
                                     "===== SUMMARY =====\n(none)\n"));
  EXPECT_FALSE(engineWithoutRuntime.isOpen());
}

TEST_F(ProcessQueueTest, AFileWithoutSpeechGivesAnEmptyTranscriptAndWritesNothing) {
  queue(QStringLiteral("quiet.wav"), silentWav(3.0));
  ProcessQueueService& s = makeService(/*sherpaVad=*/true);
  LogCapture log;
  const std::optional<ProcessQueueResult> result = runTask(s.transcribeFull(item(QStringLiteral("quiet.wav"))));
  // Silence is no failure: the run returns a result with an empty transcript, whereas failed and
  // refused runs return no value.
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->transcript.isEmpty());
  EXPECT_EQ(result->summary, std::nullopt);
  EXPECT_TRUE(log.messages().contains(QStringLiteral("❌ [phase2] empty transcript (no speech detected?)")));
  EXPECT_TRUE(report().isEmpty());
  EXPECT_TRUE(uploadedResults().isEmpty());
  EXPECT_EQ(runtime->calls().userTexts.size(), 0);
  EXPECT_TRUE(script->recognizers().empty()) << "no bin, no recognizer";
  EXPECT_TRUE(leftInTemporary().isEmpty());
  EXPECT_EQ(wakelocks, (QList<bool>{true, false}));
}

TEST_F(ProcessQueueTest, ASecondRunDuringARunGivesNothingAndABinThatTimesOutLosesOnlyItsText) {
  // The first bin holds the recognizer; the second answers.
  detector->onFlush = {{0, scripted_speech::samples(scripted_speech::kHold, 300000)},
                       {300000, scripted_speech::samples(0.25f, 32000)}};
  queue(QStringLiteral("long.wav"), silentWav(1.0));
  runtime->script().answers.push_back({QStringLiteral("rättad")});
  runtime->script().answers.push_back({QStringLiteral("kort")});
  ProcessQueueService& s = makeService();
  LogCapture log;
  auto first = scripted_speech::launch(s.transcribeFull(item(QStringLiteral("long.wav"))));
  // Waits until the recognizer really sits in the first bin; before that, the run would not yet be
  // at the step the timeout is meant to hit.
  ASSERT_TRUE(spinUntil([&] { return script->holding() == 1; }));
  EXPECT_TRUE(s.busy());

  // The refused call must return without the cleanup of a real run, or it would clear the busy
  // state and the label that belong to the first.
  const std::optional<ProcessQueueResult> second = runTask(s.transcribeFull(item(QStringLiteral("long.wav"))));
  EXPECT_EQ(second, std::nullopt);
  EXPECT_TRUE(s.busy()) << "the first run goes on";
  EXPECT_FALSE(s.progressLabel.value().isEmpty());

  // Moves the fake clock by the whole limit at once, so the test does not wait three minutes.
  limits.advance(ProcessQueueService::kBinTimeout);
  ASSERT_TRUE(spinUntil([&] { return log.messages().contains(QStringLiteral("⏰ [phase2] bin transcription timed out (180s)")); }));
  // Released only after the timeout is in the log. Opened earlier, the first bin could still
  // answer in time and its text would be in the transcript.
  script->open();
  ASSERT_TRUE(spinUntil([&] { return first->done; }, 30000));
  ASSERT_TRUE(first->value);
  EXPECT_EQ(first->value->transcript, QStringLiteral("rättad"));
  // Just the second bin's 32,000 samples reach the model; the lost bin leaves no text behind and
  // does not fail the run.
  EXPECT_TRUE(runtime->calls().userTexts[0].contains(QStringLiteral("heard 32000")));
  EXPECT_FALSE(runtime->calls().userTexts[0].contains(QStringLiteral("heard 300000")));
  EXPECT_FALSE(s.busy());
}

TEST_F(ProcessQueueTest, AFileThatCannotBeDecodedFailsTheRunWithAClearErrorAndCleansUp) {
  // The length 12 is given because the text starts with zero bytes, at which a plain C string
  // would end. The bytes form the start of an MP4 file, followed by filler.
  queue(QStringLiteral("visit.m4a"), QByteArray("\0\0\0 ftypM4A ", 12) + QByteArray(4000, 'x'));
  ProcessQueueService& s = makeService();
  LogCapture log;
  const std::optional<ProcessQueueResult> result = runTask(s.transcribeFull(item(QStringLiteral("visit.m4a"))));
  EXPECT_EQ(result, std::nullopt);
  const QStringList errors = log.startingWith(QStringLiteral("❌ [phase2] error: "));
  ASSERT_EQ(errors.size(), 1);
  // The one error names both causes: the WAV reader's refusal, and below it that the host has no
  // decoder to take over.
  EXPECT_TRUE(errors[0].contains(QStringLiteral("cannot decode visit.m4a: not a WAV file"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("no audio decoder is installed on this host")));
  EXPECT_TRUE(leftInTemporary().isEmpty());
  EXPECT_EQ(wakelocks, (QList<bool>{true, false}));
  EXPECT_EQ(s.progressLabel.value(), QString());
  EXPECT_FALSE(s.busy());

  // A queued object that is gone fails the download the same way.
  const std::optional<ProcessQueueResult> missing = runTask(s.transcribeFull(item(QStringLiteral("gone.wav"))));
  EXPECT_EQ(missing, std::nullopt);
  // One error from the undecodable file and one from this download, both caught inside the run and
  // logged rather than thrown to the caller.
  EXPECT_EQ(log.startingWith(QStringLiteral("❌ [phase2] error: ")).size(), 2);
}

// ---- the decoder ----

TEST_F(ProcessQueueTest, TheHostDecoderIsUsedWhenItAnswersAndWithoutATotalTheBarStaysIndeterminate) {
  // Stands in for the host's decoder and has to exist before the run starts; without it the run
  // would fall back to the WAV reader.
  FakeEventHandler host(AudioDecoder::kChannel);
  detector->onFlush = {{0, scripted_speech::samples(0.25f, 1600)}};
  // These bytes are no WAV file, so the run can succeed only through the host's channel.
  queue(QStringLiteral("visit.m4a"), "compressed");
  runtime->script().answers.push_back({QStringLiteral("rättad")});
  runtime->script().answers.push_back({QStringLiteral("kort")});
  ProcessQueueService& s = makeService();
  auto run = scripted_speech::launch(s.transcribeFull(item(QStringLiteral("visit.m4a"))));
  // Events can be sent only once the run listens on the channel.
  ASSERT_TRUE(spinUntil([&] { return host.listening(); }));
  EXPECT_TRUE(host.arguments().toString().endsWith(QStringLiteral("/visit.m4a")));
  // The start event carries no total, which is why the progress keeps having no value.
  host.sink().success(QVariantMap{{"event", "start"}});
  // 3200 bytes are 1600 samples of 16 bits; the two chunks make 3200 samples together.
  host.sink().success(QByteArray(3200, '\0'));
  host.sink().success(QByteArray(3200, '\0'));
  host.sink().success(QVariantMap{{"event", "done"}});
  host.sink().endOfStream();
  ASSERT_TRUE(spinUntil([&] { return run->done; }, 30000));
  ASSERT_TRUE(run->value);
  EXPECT_EQ(run->value->transcript, QStringLiteral("rättad"));
  EXPECT_TRUE(seenLabels.contains(QStringLiteral("Transkriberar… (0 avsnitt)")));
  // Between the steps before and after decoding, no value was ever given.
  for (const std::optional<double>& v : seenValues) EXPECT_EQ(v, std::nullopt);
  // 3200 / 512 is 6.25: six full windows take 3072 samples, and the seventh holds the last 128 and
  // 384 of padding.
  EXPECT_EQ(detector->windows.size(), 7u) << "3200 samples in windows of 512, the last one padded";
}

TEST(ProcessQueueAudio, TheWavReaderMixesDownAndResamplesTo16kHzAndRefusesOtherEncodings) {
  QTemporaryDir dir;
  // The file closes when the lambda returns, so its bytes are written out before the reader opens
  // the path.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  // Calls the WAV reader directly, leaving the host's channel out of these cases.
  const PcmDecoder wav = [](const QString& path, std::function<void(qint64)> onStart) {
    return process_queue_audio::wavFile(path, std::move(onStart));
  };

  // 16 kHz mono 16-bit passes through unchanged.
  std::vector<qint16> ramp;
  // Runs from -1500 to 1499 and starts over, so negative samples and sudden jumps are covered as
  // well.
  for (int i = 0; i < 20000; ++i) ramp.push_back(qint16(i % 3000 - 1500));
  const Decoded plain = runTask(readAll(wav, write("plain.wav", wav16(ramp, 16000, 1))));
  // The total counts samples, not bytes: 20000 and not 40000.
  EXPECT_EQ(plain.totals, QList<qint64>{20000});
  EXPECT_EQ(samplesOf(plain.pcm), ramp);

  // 48 kHz stereo float: the channels are averaged and every third sample is kept.
  std::vector<float> stereo;
  for (int i = 0; i < 48000; ++i) {
    const float v = float(std::sin(i * 0.01));
    // The channels differ in level so that averaging shows: (0.5 + 0.3) / 2 = 0.4 of the sine, the
    // factor expected below. Taking one channel alone would give 0.5 or 0.3.
    stereo.push_back(v * 0.5f);
    stereo.push_back(v * 0.3f);
  }
  const Decoded resampled = runTask(readAll(wav, write("stereo.wav", wavFloat(stereo, 48000, 2))));
  // The total is given in samples after mixing and resampling: 48000 frames / 3 = 16000.
  EXPECT_EQ(resampled.totals, QList<qint64>{16000});
  const std::vector<qint16> out = samplesOf(resampled.pcm);
  ASSERT_EQ(out.size(), 16000u);
  // Checks 17 samples spread over the whole second instead of all 16000.
  for (size_t k = 0; k < out.size(); k += 997) {
    // Output sample k comes from input frame 3k, scaled to 16 bits; the tolerance of 2 leaves room
    // for rounding.
    const double expected = std::sin(double(k) * 3 * 0.01) * 0.4 * 32767;
    EXPECT_NEAR(out[k], expected, 2.0) << k;
  }

  // 8 kHz mono: twice as many samples, the new ones in between.
  const Decoded upsampled = runTask(readAll(wav, write("narrow.wav", wav16({0, 1000, 2000, 3000}, 8000, 1))));
  // Output k lies at input position k / 2: k = 1 falls between 0 and 1000 and gives 500. The last,
  // at 3.5, has no right neighbour, so 3000 is repeated.
  EXPECT_EQ(samplesOf(upsampled.pcm), (std::vector<qint16>{0, 500, 1000, 1500, 2000, 2500, 3000, 3000}));

  // What it cannot read fails with the file's name and the reason.
  QByteArray alaw = wav16({1, 2, 3}, 8000, 1);
  // Offset 20 is the format code, where 6 means A-law; the bits per sample stay at 16, as the
  // expected message shows.
  qToLittleEndian<quint16>(6, alaw.data() + 20);
  QByteArray eightBit = wav16({1, 2}, 16000, 1);
  // Offset 34 is the bits per sample; the format code stays 1, plain PCM, so here the width alone
  // is the reason for the refusal.
  qToLittleEndian<quint16>(8, eightBit.data() + 34);
  const struct {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } refused[] = {{"notes.txt", "hello there, no audio here", "cannot decode notes.txt: not a WAV file"},
                 {"alaw.wav", alaw, "cannot decode alaw.wav: unsupported WAV encoding (format 6, 16 bits)"},
                 {"eight.wav", eightBit, "cannot decode eight.wav: unsupported WAV encoding (format 1, 8 bits)"},
                 {"cut.wav", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), "cannot decode cut.wav: the WAV file has no audio data"}};
  for (const auto& c : refused) {
    try {
      runTask(readAll(wav, write(QString::fromUtf8(c.name), c.bytes)));
      // Reached only when the reader did not throw; without it a file wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << c.name << " was decoded";
    } catch (const AppException& e) {
      // Compares just the start, as the message may go on after the reason.
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.reason))) << e.message().toStdString();
    }
  }
}

}  // namespace process_queue_test
