// The offline chunker: how PCM chunks of any size become 512-sample windows, what flush adds, the
// chunker without a detector, and real voice-activity detection on speech made by espeak-ng.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/speech_library_error.h"
#include "recording/offline_vad_chunker.h"
#include "recording/vad_model_repo.h"
#include "recording/vad_runtime_repo.h"
#include "recording/vad_test_audio.h"
#include "support/async_test.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace offline_vad_chunker_test {

using namespace vad_test;

namespace {

// A plain function instead of a coroutine lambda: the path is copied into the coroutine's own
// frame, whereas a lambda's captures would stay in the lambda object and could be gone when the
// task resumes.
Task<QString> folderTask(QString path) { co_return path; }

// A model repository that copies the shipped model into the given folder. The folder is captured
// by value, since it is asked for only when the chunker initialises.
VadModelRepo repoIn(const QString& folder) {
  return VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath());
}

// Makes detectors that do no detection but write what they are fed into the log and hand out the
// segments the test puts there. The log is shared, so it can still be read after the detector is
// destroyed.
OfflineVadChunker::DetectorFactory scripted(std::shared_ptr<DetectorLog> log) {
  return [log](const VadSettings& settings, const QString& modelPath) {
    log->settings = settings;
    log->modelPath = modelPath;
    return std::make_unique<ScriptedDetector>(log);
  };
}

// Makes the real detector, for the tests at the end that check its behaviour on audio.
OfflineVadChunker::DetectorFactory sherpa() {
  return [](const VadSettings& settings, const QString& modelPath) {
    // Static, so the library object is made on the first call and then shared by the detectors of
    // all later tests in the process.
    static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
    return SherpaVoiceActivityDetector::create(shipped, settings, modelPath, VadModelRepo::kModelBytes);
  };
}

// PCM16 of the given sample values.
QByteArray pcm(const std::vector<qint16>& samples) {
  // Left uninitialised because the loop writes both bytes of each sample.
  QByteArray out(qsizetype(samples.size()) * 2, Qt::Uninitialized);
  for (size_t i = 0; i < samples.size(); ++i) qToLittleEndian<qint16>(samples[i], out.data() + 2 * i);
  return out;
}

// Samples that rise by 50, so neighbours differ and a shifted or dropped sample shows. Beyond 16
// bits the value wraps: index 1023 from 0 gives 51150, stored as -14386.
std::vector<qint16> ramp(int count, int from) {
  std::vector<qint16> out;
  for (int i = 0; i < count; ++i) out.push_back(qint16((from + i) * 50));
  return out;
}

// The audio has 16000 samples a second, so a segment of 8000 samples lasts 0.5 s.
double seconds(const std::vector<float>& segment) { return double(segment.size()) / 16000.0; }

class OfflineVadChunkerTest : public ::testing::Test {
 protected:
  QTemporaryDir _support;
  std::shared_ptr<DetectorLog> _log = std::make_shared<DetectorLog>();
};

}  // namespace

TEST_F(OfflineVadChunkerTest, InitCreatesTheDetectorWithTheChunkerSettingsAndTheCopiedModel) {
  // Constructing the chunker makes no detector. That happens in init, once the model file is in
  // place.
  OfflineVadChunker chunker(repoIn(_support.path()), scripted(_log));
  runTask(chunker.init());
  ASSERT_TRUE(chunker.hasDetector());
  EXPECT_EQ(_log->modelPath, _support.path() + "/silero_vad.onnx");
  // The size shows that the model was copied whole before its path went to the factory.
  EXPECT_EQ(QFileInfo(_log->modelPath).size(), VadModelRepo::kModelBytes);
  EXPECT_FLOAT_EQ(_log->settings.threshold, 0.45f);
  EXPECT_FLOAT_EQ(_log->settings.minSilenceSeconds, 0.4f);
  EXPECT_FLOAT_EQ(_log->settings.minSpeechSeconds, 0.25f);
  EXPECT_EQ(_log->settings.windowSize, 512);
  EXPECT_FLOAT_EQ(_log->settings.maxSpeechSeconds, 5.0f);
}

TEST_F(OfflineVadChunkerTest, ChunksAreFedInWholeWindowsOf512Samples) {
  OfflineVadChunker chunker(repoIn(_support.path()), scripted(_log));
  runTask(chunker.init());
  const std::vector<qint16> samples = ramp(600, -100);

  // 1023 bytes: 511 samples and an odd byte, which is ignored.
  EXPECT_TRUE(chunker.acceptChunk(pcm(std::vector<qint16>(samples.begin(), samples.begin() + 511)) + '\x7f').empty());
  // 511 samples are one short of a window, so they wait in the chunker and the detector sees
  // nothing yet.
  EXPECT_TRUE(_log->windows.empty());
  // One more sample completes the first window.
  chunker.acceptChunk(pcm({samples[511]}));
  ASSERT_EQ(_log->windows.size(), 1u);
  ASSERT_EQ(_log->windows[0].size(), 512u);
  // Dividing by 32768, a power of two, is exact in float, so the values can be compared without a
  // tolerance. The first sample, -5000, becomes -0.152587890625.
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ(_log->windows[0][i], float(samples[i]) / 32768.0f) << i;

  // A chunk of several windows at once feeds each in order and keeps the rest.
  chunker.acceptChunk(pcm(ramp(512 * 2 + 7, 0)));
  // 1031 samples fill two more windows, 1 + 2 = 3 in all, and leave 7 waiting.
  ASSERT_EQ(_log->windows.size(), 3u);
  // The last sample of the third window is number 1023 of the ramp, which shows that the windows
  // join without a gap or overlap.
  EXPECT_EQ(_log->windows[2][511], float(qint16(1023 * 50)) / 32768.0f);
}

TEST_F(OfflineVadChunkerTest, FlushFeedsThePendingSamplesPaddedWithZerosThenClosesTheDetector) {
  OfflineVadChunker chunker(repoIn(_support.path()), scripted(_log));
  runTask(chunker.init());
  const std::vector<qint16> samples = ramp(100, 1);
  chunker.acceptChunk(pcm(samples));
  // Segments the detector releases only when flushed. The numbers 0 and 512 are start positions,
  // which don't appear in what the chunker returns.
  _log->onFlush = {{0, {0.1f}}, {512, {0.2f, 0.3f}}};

  // The 100 waiting samples are filled up with 412 zeros to one full window. Without that, the end
  // of a recording would never reach the detector, which is fed whole windows only.
  const std::vector<std::vector<float>> segments = chunker.flush();
  ASSERT_EQ(_log->windows.size(), 1u);
  const std::vector<float>& window = _log->windows[0];
  ASSERT_EQ(window.size(), 512u);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(window[i], float(samples[i]) / 32768.0f) << i;
  for (size_t i = 100; i < 512; ++i) ASSERT_EQ(window[i], 0.0f) << i;
  EXPECT_EQ(_log->flushes, 1);
  EXPECT_EQ(segments, (std::vector<std::vector<float>>{{0.1f}, {0.2f, 0.3f}}));
  EXPECT_TRUE(_log->ready.empty()) << "the segments stay in the detector";

  // Nothing pending: the flush feeds no window.
  chunker.flush();
  EXPECT_EQ(_log->windows.size(), 1u);
  EXPECT_EQ(_log->flushes, 2);
}

TEST_F(OfflineVadChunkerTest, EachChunkGivesTheSegmentsItCompletedOldestFirst) {
  OfflineVadChunker chunker(repoIn(_support.path()), scripted(_log));
  runTask(chunker.init());
  // Set by hand, as if earlier audio had completed two segments. The ten samples below fill no
  // window, so finished segments are collected even when a chunk feeds nothing.
  _log->ready = {{0, {1.0f}}, {100, {2.0f}}};
  EXPECT_EQ(chunker.acceptChunk(pcm(ramp(10, 0))), (std::vector<std::vector<float>>{{1.0f}, {2.0f}}));
  // The first call removed the segments from the detector. Left there, they would be given out
  // twice.
  EXPECT_TRUE(chunker.acceptChunk(pcm(ramp(10, 0))).empty());
}

TEST_F(OfflineVadChunkerTest, WithoutADetectorNothingIsFedOrGiven) {
  OfflineVadChunker chunker(repoIn(_support.path()), scripted(_log));
  // 2000 samples would fill three windows. Before init they are dropped, not kept for a later
  // detector, as the empty window list below confirms.
  EXPECT_TRUE(chunker.acceptChunk(pcm(ramp(2000, 0))).empty());
  EXPECT_TRUE(chunker.flush().empty());

  runTask(chunker.init());
  chunker.acceptChunk(pcm(ramp(100, 0)));
  chunker.dispose();
  EXPECT_FALSE(chunker.hasDetector());
  // The detector is destroyed by dispose itself and doesn't wait for the chunker to go out of
  // scope.
  EXPECT_EQ(_log->destroyed, 1);
  // A segment lies ready in the log, so the empty results below show that the chunker no longer
  // asks any detector.
  _log->ready = {{0, {1.0f}}};
  EXPECT_TRUE(chunker.acceptChunk(pcm(ramp(2000, 0))).empty());
  EXPECT_TRUE(chunker.flush().empty());
  EXPECT_TRUE(_log->windows.empty());
  EXPECT_EQ(_log->flushes, 0);

  // After a new init the samples pending before the dispose are gone.
  runTask(chunker.init());
  // The 500 samples alone fill no window, but with the 100 from before the dispose they would make
  // 600 and complete one.
  chunker.acceptChunk(pcm(ramp(500, 0)));
  EXPECT_TRUE(_log->windows.empty());
}

TEST_F(OfflineVadChunkerTest, ADisposeDuringInitLeavesNoDetector) {
  OfflineVadChunker chunker(repoIn(_support.path()), scripted(_log));
  Task<void> init = chunker.init();  // waits for the model copy on a worker
  // Arrives while init is still under way, so init has to notice on resuming that the chunker was
  // disposed and must not install a detector.
  chunker.dispose();
  runTask(std::move(init));
  EXPECT_FALSE(chunker.hasDetector());
  // Holds whether init never made a detector or made one and dropped it again. Either way none is
  // left over.
  EXPECT_EQ(_log->created, _log->destroyed);
}

TEST_F(OfflineVadChunkerTest, ADetectorThatCannotBeMadeFailsInit) {
  OfflineVadChunker chunker(repoIn(_support.path()), [](const VadSettings&, const QString&) -> std::unique_ptr<VoiceActivityDetector> {
    throw SpeechLibraryError(QStringLiteral("Failed to create vad. Please check your config"));
  });
  try {
    // The factory runs inside init, so its exception comes out of the awaited task with its type
    // and message unchanged.
    runTask(chunker.init());
    FAIL() << "init went through";
  } catch (const SpeechLibraryError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Failed to create vad. Please check your config"));
  }
  // A failed init leaves the chunker as it was before, without a detector.
  EXPECT_FALSE(chunker.hasDetector());
}

// ---- the speech library's Silero detector ----

TEST_F(OfflineVadChunkerTest, SpeechPaddedWithSilenceGivesOneSegmentPerUtterance) {
  const QByteArray shortUtterance = spokenPcm(QStringLiteral("Tooth eleven."));
  const QByteArray longUtterance = spokenPcm(QStringLiteral("Tooth twelve has a mesial caries and tooth fourteen is missing."));
  // The speech is made by outside programs. Without them there is nothing to test, so the test is
  // skipped rather than failed.
  if (shortUtterance.isEmpty() || longUtterance.isEmpty()) GTEST_SKIP() << "espeak-ng or sox is missing";
  const double shortSeconds = audibleSeconds(shortUtterance);
  const double longSeconds = audibleSeconds(longUtterance);
  // Clearly above the chunker's minimum speech of 0.25 s, so that the short utterance isn't
  // discarded as noise.
  ASSERT_GT(shortSeconds, 0.4);
  ASSERT_LT(longSeconds, 5.0) << "the long utterance would be cut at the chunker's maximum speech";
  // The lengths have to differ clearly so that the checks below can tell the segments apart. With
  // 0.8 s and 3.0 s, the second segment must be longer than 2.1 s, which the short utterance can't
  // reach.
  ASSERT_GT(longSeconds, shortSeconds * 2);

  // The pause of 2 s is well above the minimum silence of 0.4 s, so the utterances are not joined
  // into one segment.
  const QByteArray audio = silence(1.0) + shortUtterance + silence(2.0) + longUtterance + silence(1.5);
  OfflineVadChunker chunker(repoIn(_support.path()), sherpa());
  runTask(chunker.init());
  std::vector<std::vector<float>> segments;
  for (qsizetype at = 0; at < audio.size(); at += 3333) {  // odd chunks split samples and windows
    for (auto& s : chunker.acceptChunk(audio.mid(at, 3333))) segments.push_back(std::move(s));
  }
  // Whatever the detector still holds at the end comes out only here, so these segments have to be
  // added before counting.
  for (auto& s : chunker.flush()) segments.push_back(std::move(s));

  ASSERT_EQ(segments.size(), 2u);
  EXPECT_GT(seconds(segments[0]), shortSeconds * 0.7);
  // Detection doesn't cut exactly at the audible edges, hence the range: an utterance of 1.0 s may
  // give a segment between 0.7 s and 1.75 s.
  EXPECT_LT(seconds(segments[0]), shortSeconds + 0.75);
  EXPECT_GT(seconds(segments[1]), longSeconds * 0.7);
  EXPECT_LT(seconds(segments[1]), longSeconds + 0.75);
  chunker.dispose();
}

TEST_F(OfflineVadChunkerTest, SilenceAloneGivesNoSegmentAlsoAfterFlush) {
  OfflineVadChunker chunker(repoIn(_support.path()), sherpa());
  runTask(chunker.init());
  // Longer than the maximum speech of 5 s, so a cut made on length alone would show up as a
  // segment.
  const QByteArray audio = silence(6.0) + QByteArray(200, '\0');  // ends with a part window
  // 4096 bytes are 2048 samples, exactly four windows, so only the end of the audio leaves a part
  // window for the flush to pad.
  for (qsizetype at = 0; at < audio.size(); at += 4096) EXPECT_TRUE(chunker.acceptChunk(audio.mid(at, 4096)).empty());
  EXPECT_TRUE(chunker.flush().empty());
}

TEST_F(OfflineVadChunkerTest, ADamagedModelCopyIsReplacedBeforeTheDetectorLoadsIt) {
  // Puts a file of the wrong size where the repository keeps its copy, so init can't take the mere
  // presence of a file as proof of a good model.
  QFile damaged(VadModelRepo::modelFileInSupportDirectory(_support.path()));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(1000, '\0'));
  // Closed before init, so that the 1000 bytes are on disk and the file is free to be replaced.
  damaged.close();
  OfflineVadChunker chunker(repoIn(_support.path()), sherpa());
  runTask(chunker.init());
  EXPECT_TRUE(chunker.hasDetector());
  EXPECT_EQ(QFileInfo(damaged.fileName()).size(), VadModelRepo::kModelBytes);
}

}  // namespace offline_vad_chunker_test
