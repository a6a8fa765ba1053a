// The live recognizer with a scripted detector, a scripted Whisper and a scripted tagger on a fake
// clock: segments, calibration passes, confirmed windows and turns, the display text, finalize and
// the lifetime of decodes; then espeak-ng speech through the real detector and Whisper worker.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <set>

#include "base/time/app_clock.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/speech_library_error.h"
#include "recording/map_worker.h"
#include "recording/scripted_speech.h"
#include "recording/speaker_tagger.h"
#include "recording/streaming_recognizer.h"
#include "recording/vad_test_audio.h"
#include "recording/whisper_service.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace streaming_recognizer_test {

using namespace vad_test;

namespace {

// The dereference needs this id to be in the catalogue, and it happens before the first test runs.
const WhisperModel kModel = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));
// Samples per second. The scripted segments give their positions and lengths in samples, and
// dividing by this gives the seconds that turns carry.
constexpr qint64 kRate = 16000;

Task<QString> folderTask(QString path) { co_return path; }

// Whisper requests in order. A request is answered at once when `autoReply` gives a reply, else it
// waits until the test answers it.
struct ScriptedWhisper {
  // A request stays in the list after its answer, so an index keeps its meaning until make()
  // clears the list.
  struct Request {
    std::vector<float> samples;
    std::shared_ptr<QPromise<std::optional<QString>>> reply;
  };
  // The outer optional says whether to answer now, the inner one is the answer itself. An empty
  // outer value leaves the request to the test; an empty inner value is a recognizer that returned
  // nothing.
  std::function<std::optional<std::optional<QString>>(const std::vector<float>&)> autoReply;
  std::vector<Request> requests;

  double seconds(size_t i) const { return double(requests.at(i).samples.size()) / kRate; }
  // For requests that autoReply left open, once each. The waiting coroutine goes on when the
  // promise finishes, so tests spin until the effect shows.
  void reply(size_t i, std::optional<QString> text) {
    requests.at(i).reply->addResult(std::move(text));
    requests.at(i).reply->finish();
  }

  static Task<std::optional<QString>> waitFor(QFuture<std::optional<QString>> reply) {
    co_await reply;
    co_return reply.result();
  }
  static StreamingRecognizer::RecognizeFunction function(std::shared_ptr<ScriptedWhisper> self) {
    return [self](std::vector<float> samples, QString, WhisperModel) {
      auto reply = std::make_shared<QPromise<std::optional<QString>>>();
      reply->start();
      // Recorded before autoReply is asked, so the list also counts requests answered at once. The
      // samples are copied because autoReply reads them next.
      self->requests.push_back({samples, reply});
      if (self->autoReply) {
        if (const auto text = self->autoReply(samples)) {
          reply->addResult(*text);
          reply->finish();
        }
      }
      return waitFor(reply->future());
    };
  }
};

// Speakers by segment id (the segment's first sample), answered at once.
struct ScriptedTagger final : SpeakerClassifier {
  // An id that is not listed here makes at() throw, so a test has to name each segment it speaks.
  std::map<int, qint64> speakers;
  std::vector<double> starts;
  Task<qint64> classify(std::vector<float> samples, double startSec) override {
    starts.push_back(startSec);
    co_return speakers.at(int(samples.at(0)));
  }
};

// A detector whose flush fails.
struct BrokenFlushDetector final : VoiceActivityDetector {
  // Does all the work except the flush, with the same log, so segments and windows arrive as with
  // the plain scripted detector.
  ScriptedDetector inner;
  explicit BrokenFlushDetector(std::shared_ptr<DetectorLog> log) : inner(std::move(log)) {}
  void acceptWaveform(std::span<const float> samples) override { inner.acceptWaveform(samples); }
  bool isEmpty() const override { return inner.isEmpty(); }
  VadSegment front() const override { return inner.front(); }
  void pop() override { inner.pop(); }
  void flush() override { throw SpeechLibraryError(QStringLiteral("detector gone")); }
};

// How a test's recognizer is made.
struct Making {
  // Left null, the recognizer runs without speakers and its windows carry speaker -1.
  std::shared_ptr<SpeakerClassifier> tagger;
  StreamingRecognizer::LabelFunction labelFor;
  std::function<QString(const QString&)> correct = [](const QString& t) { return t; };
  bool brokenFlush = false;
};

// Drives a recognizer in which each segment is known by an id, stored as its first sample. speak()
// hands segments to the detector log, autoReply answers a segment's first recognition with "w" and
// the id, and later passes over joined segments wait for the test. Time moves only through
// advanceSeconds().
class StreamingRecognizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(support.isValid());
    // The callback reads nowMs at each call, so a change of that member moves the clock at once.
    AppClock::setNowForTesting([this] { return _base.addMSecs(nowMs); });
    whisper->autoReply = [this](const std::vector<float>& s) -> std::optional<std::optional<QString>> {
      const int id = int(s.at(0));
      // A joined pass starts with the id of its first segment but is longer, which is how it is
      // told from a first recognition. Segments 1 and 2 of 3 s and 4 s give 112000 samples,
      // against 48000 for segment 1, so the request stays open.
      if (held.contains(id) || !lengths.contains(id) || lengths.at(id) != s.size()) return std::nullopt;
      return std::optional<QString>(QStringLiteral("w%1").arg(id));
    };
  }
  // The clock callback points into this fixture and has to be taken out before the fixture goes;
  // the recognizer is dropped first, while the fake clock is still in place.
  void TearDown() override {
    recognizer.reset();
    AppClock::setNowForTesting({});
  }

  // May be called again within a test. The old recognizer goes first, then requests, shown texts
  // and the sample position start afresh, so request indexes begin at 0. The held ids, the
  // detector log and the clock carry over.
  StreamingRecognizer& make(Making setup = {}) {
    recognizer.reset();
    whisper->requests.clear();
    shown.clear();
    _atSample = 0;
    const QString folder = support.path();
    auto log = detector;
    const bool broken = setup.brokenFlush;
    StreamingRecognizer::Services services{
        .recognize = ScriptedWhisper::function(whisper),
        .vadModels = VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath()),
        .detectors = [log, broken](const VadSettings& settings, const QString&) -> std::unique_ptr<VoiceActivityDetector> {
          // Keeps what the recognizer asked for, so that a test can check the settings.
          log->settings = settings;
          if (broken) return std::make_unique<BrokenFlushDetector>(log);
          return std::make_unique<ScriptedDetector>(log);
        },
        .timers = timers.factory(),
        .correct = setup.correct,
    };
    recognizer = std::make_unique<StreamingRecognizer>(
        QStringLiteral("sv"), kModel, [this](const QString& text) { shown << text; },
        StreamingRecognizer::Options{.tagger = setup.tagger, .labelFor = setup.labelFor}, std::move(services));
    // The detector is made during init, so a failing factory shows up here and not at the first
    // audio.
    runTask(recognizer->init());
    return *recognizer;
  }

  // The detector completes segments of these ids and lengths, each after half a second of silence.
  void speak(const std::vector<std::pair<int, double>>& segments) {
    for (const auto& [id, seconds] : segments) {
      // The gap makes positions differ from summed lengths: segments of 3 s and 4 s lie at 0.5 to
      // 3.5 and 4.0 to 8.0.
      _atSample += kRate / 2;
      std::vector<float> samples(size_t(seconds * kRate), 0.1f);
      samples[0] = float(id);
      // Must be set before the chunk below, because autoReply compares a request with this length.
      lengths[id] = samples.size();
      starts[id] = _atSample;
      detector->ready.push_back({_atSample, samples});
      _atSample += qint64(samples.size());
    }
    // One zero sample is enough to make the recognizer collect the ready segments. It is too short
    // for a detector window and stays buffered.
    recognizer->addAudioChunk(QByteArray(2, '\0'));
  }
  double startOf(int id) const { return double(starts.at(id)) / kRate; }
  double endOf(int id) const { return double(starts.at(id) + qint64(lengths.at(id))) / kRate; }

  // Moves the clock and its timers on a second at a time.
  void advanceSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      // The clock moves before the timers fire, so a callback reads the time at which it is due.
      nowMs += 1000;
      timers.advance(std::chrono::seconds(1));
    }
  }

  QTemporaryDir support;
  std::shared_ptr<DetectorLog> detector = std::make_shared<DetectorLog>();
  std::shared_ptr<ScriptedWhisper> whisper = std::make_shared<ScriptedWhisper>();
  std::set<int> held;  // ids whose first recognition waits for the test
  std::map<int, size_t> lengths;
  std::map<int, qint64> starts;
  FakeTimers timers;
  qint64 nowMs = 0;
  QStringList shown;
  std::unique_ptr<StreamingRecognizer> recognizer;

 private:
  QDateTime _base = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  qint64 _atSample = 0;
};

QString labelOf(int speaker) {
  if (speaker == 0) return QStringLiteral("Dentist");
  if (speaker == 1) return QStringLiteral("Patient");
  return QStringLiteral("Speaker %1").arg(speaker);
}

}  // namespace

TEST(StreamingRecognizerSnapshot, APassTakesOneSpeakersLeadingSegmentsUpTo20Seconds) {
  using Span = StreamingRecognizer::SegmentSpan;
  // Lengths are in samples, so the limit of 20 s is 320000.
  constexpr qsizetype s = kRate;
  struct Case {
    QList<Span> pending;
    qsizetype expected;
    const char* what;
  } cases[] = {
      {{}, 0, "nothing pending"},
      {{{8 * s, 0}, {8 * s, 0}, {6 * s, 0}}, 2, "the third would make 22 s"},
      {{{5 * s, 0}, {5 * s, 0}, {5 * s, 0}, {5 * s, 0}}, 4, "exactly 20 s"},
      {{{2 * s, 0}, {2 * s, 0}, {2 * s, 1}}, 2, "another speaker ends the pass"},
      {{{2 * s, -1}, {2 * s, -1}}, 2, "unknown speakers count as one"},
      {{{25 * s, 0}, {1 * s, 0}}, 1, "the first is taken even when it alone is longer"},
  };
  // Only an empty list gives 0. If a single 25 s segment gave 0 as well, it could never leave the
  // queue.
  for (const Case& c : cases) EXPECT_EQ(StreamingRecognizer::calibrationSnapshotCount(c.pending), c.expected) << c.what;
}

TEST_F(StreamingRecognizerTest, PendingSegmentsAreDecodedAgainAfterFourSecondsWithoutSegmentsOrDecodes) {
  make();
  // These are the values the recognizer chose itself; the fixture only recorded them.
  EXPECT_FLOAT_EQ(detector->settings.maxSpeechSeconds, 8.0f);
  EXPECT_FLOAT_EQ(detector->settings.minSilenceSeconds, 0.5f);
  speak({{1, 3.0}, {2, 4.0}});
  ASSERT_EQ(whisper->requests.size(), 2u) << "7 s is below the size trigger";
  EXPECT_EQ(shown.last(), "w1 w2");

  advanceSeconds(3);
  // Three seconds are not enough; the fourth starts the pass.
  EXPECT_EQ(whisper->requests.size(), 2u);
  advanceSeconds(1);
  ASSERT_EQ(whisper->requests.size(), 3u);
  // 3 s + 4 s: the pass holds the segments' own samples without the half second between them.
  EXPECT_DOUBLE_EQ(whisper->seconds(2), 7.0);
  EXPECT_EQ(whisper->requests[2].samples[0], 1.0f) << "the segments joined in order";
  whisper->reply(2, QStringLiteral(" Karies på 16 "));
  ASSERT_TRUE(spinUntil([&] { return recognizer->asrWindows().size() == 1; }));
  // The times come from the segments' positions and not from the decoded length: the window runs
  // from 0.5 to 8.0, though only 7 s were decoded. The white space round the reply is gone.
  EXPECT_EQ(recognizer->asrWindows()[0], (TranscriptTurn{-1, QStringLiteral("Karies på 16"), startOf(1), endOf(2)}));
  EXPECT_EQ(shown.last(), "Karies på 16");
  EXPECT_TRUE(recognizer->turns().isEmpty()) << "without a tagger no turn has a speaker";

  // While a decode is in flight the silence does not count.
  held.insert(3);
  speak({{3, 2.0}});
  advanceSeconds(6);
  EXPECT_EQ(whisper->requests.size(), 4u);
  whisper->reply(3, QStringLiteral("w3"));
  ASSERT_TRUE(spinUntil([&] { return shown.last() == "Karies på 16 w3"; }));
  // The four seconds count anew from the end of the decode: three bring nothing, the next one
  // confirms the segment.
  advanceSeconds(3);
  EXPECT_EQ(recognizer->asrWindows().size(), 1);
  advanceSeconds(1);
  ASSERT_EQ(recognizer->asrWindows().size(), 2) << "a single segment keeps its text";
  EXPECT_EQ(whisper->requests.size(), 4u) << "and is not decoded again";
}

TEST_F(StreamingRecognizerTest, SegmentsThatAddUpToTenSecondsAreDecodedAgainInPassesOfAtMost20Seconds) {
  make();
  speak({{1, 2.0}, {2, 2.0}});
  advanceSeconds(4);
  // The index of this pass is 2, after the two first recognitions that were answered at once.
  ASSERT_EQ(whisper->requests.size(), 3u);  // a pass over both, held

  speak({{3, 8.0}, {4, 8.0}, {5, 6.0}});
  // The new segments add 22 s, well over the size trigger, yet the three new requests are only
  // their first recognitions: the open pass holds the next one back.
  EXPECT_EQ(whisper->requests.size(), 6u) << "one pass at a time";
  whisper->reply(2, QStringLiteral("w1 w2 again"));
  ASSERT_TRUE(spinUntil([&] { return whisper->requests.size() == 7; })) << "the size trigger after the pass";
  // 8 s + 8 s; the 6 s segment would make 22 s and stays behind.
  EXPECT_DOUBLE_EQ(whisper->seconds(6), 16.0);
  EXPECT_EQ(whisper->requests[6].samples[0], 3.0f);
  whisper->reply(6, QStringLiteral("w3 w4 again"));
  ASSERT_TRUE(spinUntil([&] { return recognizer->asrWindows().size() == 2; }));
  EXPECT_EQ(recognizer->asrWindows()[1], (TranscriptTurn{-1, QStringLiteral("w3 w4 again"), startOf(3), endOf(4)}));
  EXPECT_EQ(shown.last(), "w1 w2 again w3 w4 again w5");
  // The clock has not moved since, so the silence trigger cannot fire either.
  EXPECT_TRUE(holdsFor(20, [&] { return whisper->requests.size() == 7; })) << "6 s alone stay pending";
}

TEST_F(StreamingRecognizerTest, APassCoversOneSpeaker) {
  auto tagger = std::make_shared<ScriptedTagger>();
  tagger->speakers = {{1, 0}, {2, 0}, {3, 1}};
  make({.tagger = tagger});
  speak({{1, 2.0}, {2, 2.0}, {3, 2.0}});
  // The tagger hears of each segment once, in order, with its start in seconds: 0.5, 3.0 and 5.5.
  EXPECT_EQ(tagger->starts, (std::vector<double>{startOf(1), startOf(2), startOf(3)}));
  EXPECT_EQ(shown.last(), "S0: w1 w2 S1: w3") << "without label function: S and the number";
  advanceSeconds(4);
  ASSERT_EQ(whisper->requests.size(), 4u);
  // 2 s + 2 s; the third segment belongs to speaker 1 and ends the pass.
  EXPECT_DOUBLE_EQ(whisper->seconds(3), 4.0);
  whisper->reply(3, QStringLiteral("both"));
  ASSERT_TRUE(spinUntil([&] { return recognizer->asrWindows().size() == 1; }));
  // The next tick confirms the third segment. It is alone, so it keeps its first text, and the
  // request count below stays at 4.
  advanceSeconds(1);
  EXPECT_EQ(recognizer->turns(), (QList<TranscriptTurn>{{0, QStringLiteral("both"), startOf(1), endOf(2)},
                                                        {1, QStringLiteral("w3"), startOf(3), endOf(3)}}));
  EXPECT_EQ(whisper->requests.size(), 4u);
}

TEST_F(StreamingRecognizerTest, AnEmptyRedecodeDropsThePassAndAMissingOneKeepsTheFirstTexts) {
  struct Case {
    const char* what;
    // An empty QString is an answer without words; nullopt is no answer. The first drops the
    // speech, the second falls back on the texts already there.
    std::optional<QString> reply;
    bool timesOut;
    QStringList windows;
  } cases[] = {
      {"empty", QString(), false, {}},
      {"null", std::nullopt, false, {QStringLiteral("w1 w2")}},
      {"timed out", std::nullopt, true, {QStringLiteral("w1 w2")}},
  };
  for (const Case& c : cases) {
    make();
    speak({{1, 2.0}, {2, 2.0}});
    advanceSeconds(4);
    ASSERT_EQ(whisper->requests.size(), 3u) << c.what;
    if (c.timesOut) {
      // The limit is 30 s on the fake clock from the start of the pass: after 29 s nothing is
      // confirmed, one more second gives up on the request.
      advanceSeconds(29);
      EXPECT_TRUE(holdsFor(20, [&] { return recognizer->asrWindows().isEmpty(); })) << c.what;
      advanceSeconds(1);
    } else {
      whisper->reply(2, c.reply);
    }
    // finalize waits for the pass to end.
    EXPECT_EQ(runTask(recognizer->finalize()), c.windows.join(QLatin1Char(' '))) << c.what;
    QStringList windows;
    for (const TranscriptTurn& w : recognizer->asrWindows()) windows << w.text;
    EXPECT_EQ(windows, c.windows) << c.what;
    if (c.timesOut) {
      // The request was given up, so an answer now must neither replace the kept text nor add a
      // window.
      whisper->reply(2, QStringLiteral("too late"));
      EXPECT_TRUE(holdsFor(20, [&] { return recognizer->asrWindows().size() == 1; }));
    }
  }
}

TEST_F(StreamingRecognizerTest, DisplayTextLabelsEachChangeOfKnownSpeakerAndTurnsMergeUnknownSpeech) {
  auto tagger = std::make_shared<ScriptedTagger>();
  // -1 stands for a segment whose speaker the tagger could not tell.
  tagger->speakers = {{1, -1}, {2, 0}, {3, 1}, {4, 1}, {5, 0}, {6, -1}};
  make({.tagger = tagger, .labelFor = labelOf});
  speak({{1, 2.0}, {2, 2.0}, {3, 2.0}});
  // The first pass comes after four seconds and the other two a second apart. Each covers one
  // segment, because the speaker changes every time.
  advanceSeconds(6);  // one single-speaker pass a second
  ASSERT_EQ(recognizer->asrWindows().size(), 3);
  speak({{4, 2.0}, {5, 2.0}});
  // Confirmed windows and first texts form one line. w1 has no label since its speaker is unknown,
  // w4 none since the speaker stays the same, and the dentist is named again on return.
  EXPECT_EQ(shown.last(), "w1 Dentist: w2 Patient: w3 w4 Dentist: w5");

  speak({{6, 2.0}});
  EXPECT_EQ(runTask(recognizer->finalize()), "w1 w2 w3 w4 w5 w6");
  // Unknown speech joins the turn before it, so w6 ends up with w5. w1 has no turn before it and
  // keeps a turn of its own with speaker -1.
  EXPECT_EQ(recognizer->turns(), (QList<TranscriptTurn>{{-1, QStringLiteral("w1"), startOf(1), endOf(1)},
                                                        {0, QStringLiteral("w2"), startOf(2), endOf(2)},
                                                        {1, QStringLiteral("w3 w4"), startOf(3), endOf(4)},
                                                        {0, QStringLiteral("w5 w6"), startOf(5), endOf(6)}}));
  // Merging happens in the turns only: the six windows stay apart behind the four turns.
  EXPECT_EQ(recognizer->asrWindows().size(), 6);
  EXPECT_EQ(shown.last(), "w1 Dentist: w2 Patient: w3 w4 Dentist: w5 w6");
}

TEST_F(StreamingRecognizerTest, FinalizeWaitsForDecodesInFlightThenDecodesWhatTheDetectorStillHeld) {
  make({.correct = [](const QString& t) { return QString(t).replace(QStringLiteral("karis"), QStringLiteral("karies")); }});
  held.insert(1);
  speak({{1, 2.0}});
  // 200 bytes are 100 samples of 16 bits; with the one that speak() sent, 101 are buffered.
  recognizer->addAudioChunk(QByteArray(200, '\x01'));  // 101 samples wait for a window
  const size_t fedBefore = detector->windows.size();
  // The detector gives this segment out only when flushed: one second of sound from 3.0 to 4.0,
  // with id 2.
  detector->onFlush = {{kRate * 3, std::vector<float>(kRate, 0.1f)}};
  detector->onFlush[0].samples[0] = 2.0f;
  // The segment did not come through speak(), so its length and start are entered by hand; without
  // the length, autoReply would leave it unanswered.
  lengths[2] = size_t(kRate);
  starts[2] = kRate * 3;

  // Launched, not run to the end, because finalize cannot finish before the test answers request
  // 0.
  auto finished = scripted_speech::launch(recognizer->finalize());
  ASSERT_EQ(detector->windows.size(), fedBefore + 1);
  // Index 100 is the last buffered sample and index 101 the first of the padding.
  EXPECT_NE(detector->windows.back()[100], 0.0f);
  EXPECT_EQ(detector->windows.back()[101], 0.0f) << "the 101 buffered samples padded with zeros";
  EXPECT_EQ(detector->flushes, 1);
  // The detector has been flushed by now, yet its segment is not sent to Whisper until the decode
  // in flight has ended.
  EXPECT_TRUE(holdsFor(30, [&] { return whisper->requests.size() == 1 && !finished->done; }));
  recognizer->addAudioChunk(QByteArray(4096, '\x01'));
  EXPECT_EQ(detector->windows.size(), fedBefore + 1) << "no audio is taken while finalizing";

  whisper->reply(0, QStringLiteral("w1"));
  // The three are the held recognition, the first one of the flushed segment, answered at once,
  // and the last pass over both.
  ASSERT_TRUE(spinUntil([&] { return whisper->requests.size() == 3; }));
  EXPECT_DOUBLE_EQ(whisper->seconds(2), 3.0) << "both segments in one last pass";
  whisper->reply(2, QStringLiteral("karis på 16"));
  ASSERT_TRUE(spinUntil([&] { return finished->done; }));
  EXPECT_EQ(finished->value, "karies på 16");
  // The corrected text is what the window stores, and its times reach from the first segment's
  // start at 0.5 to the flushed one's end at 4.0.
  EXPECT_EQ(recognizer->asrWindows(), (QList<TranscriptTurn>{{-1, QStringLiteral("karies på 16"), startOf(1), endOf(2)}}));
}

TEST_F(StreamingRecognizerTest, FinalizeWithoutSpeechGivesAnEmptyTranscript) {
  make();
  recognizer->addAudioChunk(vad_test::silence(0.5));
  EXPECT_EQ(runTask(recognizer->finalize()), "");
  EXPECT_EQ(detector->flushes, 1);
  // Exactly one display update over the chunk and finalize together, and it is empty.
  EXPECT_EQ(shown, QStringList{QString()});
}

TEST_F(StreamingRecognizerTest, AFailedFinalizeStillConfirmsEachPendingSegment) {
  make({.brokenFlush = true});
  speak({{1, 2.0}, {2, 2.0}});
  LogCapture log;
  EXPECT_EQ(runTask(recognizer->finalize()), "w1 w2");
  // The broken flush skips the joint pass, so the two first texts are confirmed as they are, in
  // two windows instead of one.
  EXPECT_EQ(recognizer->asrWindows().size(), 2);
  EXPECT_EQ(log.startingWith(QStringLiteral("❌ finalize failed: ")).size(), 1);

  // Afterwards audio is accepted again: finalizing is over.
  const size_t fed = detector->windows.size();
  // 1024 bytes are 512 samples, enough for one more window. A finalizing state left set after the
  // failure would swallow them.
  recognizer->addAudioChunk(QByteArray(1024, '\0'));
  EXPECT_EQ(detector->windows.size(), fed + 1);
}

TEST_F(StreamingRecognizerTest, ADecodeThatEndsAfterDisposeOrDestructionAddsNothing) {
  make();
  held.insert(1);
  speak({{1, 2.0}});
  recognizer->dispose();
  // Dispose itself destroys the detector, without waiting for the recognizer's destruction or for
  // the open decode.
  EXPECT_EQ(detector->destroyed, detector->created);
  whisper->reply(0, QStringLiteral("w1"));
  EXPECT_TRUE(holdsFor(30, [&] { return shown.isEmpty() && recognizer->asrWindows().isEmpty(); }));
  // After a dispose, finalize and new audio do nothing: the transcript is empty and no second
  // request appears.
  EXPECT_EQ(runTask(recognizer->finalize()), "");
  recognizer->addAudioChunk(QByteArray(4096, '\x01'));
  EXPECT_TRUE(whisper->requests.size() == 1);

  // A calibration and a decode outlive the recognizer itself.
  make();
  speak({{2, 2.0}, {3, 2.0}});
  advanceSeconds(4);
  held.insert(4);
  speak({{4, 2.0}});
  ASSERT_EQ(whisper->requests.size(), 4u);
  // Both the pass, request 2, and the first recognition of segment 4, request 3, are still open.
  // Their coroutines go on after the recognizer is gone, so they must not touch it then.
  recognizer.reset();
  whisper->reply(2, QStringLiteral("late"));
  whisper->reply(3, QStringLiteral("late"));
  // The two texts are the updates for segments 2 and 3 from before the destruction.
  EXPECT_TRUE(holdsFor(30, [&] { return shown.size() == 2; }));
}

TEST_F(StreamingRecognizerTest, TheLogCarriesLengthsAndTimingsButNoRecognisedText) {
  make();
  LogCapture log;
  // Answers everything, the joint pass included, with the same 12 characters, so the text below
  // could have leaked from either kind of decode.
  whisper->autoReply = [](const std::vector<float>&) { return std::optional<QString>(QStringLiteral("Karies på 16")); };
  speak({{1, 2.0}, {2, 2.0}});
  advanceSeconds(4);
  ASSERT_TRUE(spinUntil([&] { return recognizer->asrWindows().size() == 1; }));
  EXPECT_EQ(log.startingWith(QStringLiteral("📝 Whisper segment result: ")),
            QStringList(2, QStringLiteral("📝 Whisper segment result: 12 chars")));
  EXPECT_EQ(log.startingWith(QStringLiteral("🎯 calibration 4000ms → ")).size(), 1);
  // What patients say must not reach the log, so each line is searched, not just the ones checked
  // above.
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains(QStringLiteral("Karies"))) << line.toStdString();
}

TEST_F(StreamingRecognizerTest, AnInitThatCannotMakeTheDetectorFails) {
  const QString folder = support.path();
  StreamingRecognizer::Services services = StreamingRecognizer::defaultServices();
  services.vadModels = VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath());
  // Throws in place of making a detector; init has to pass the error on to its caller.
  services.detectors = [](const VadSettings&, const QString&) -> std::unique_ptr<VoiceActivityDetector> {
    throw SpeechLibraryError(QStringLiteral("Failed to create vad"));
  };
  services.recognize = ScriptedWhisper::function(whisper);
  StreamingRecognizer failing(QString(), kModel, {}, {}, services);
  EXPECT_THROW(runTask(failing.init()), SpeechLibraryError);
  // After the failed init the object still takes calls: 20000 samples are dropped, finalize gives
  // an empty text and Whisper is not asked.
  failing.addAudioChunk(QByteArray(40000, '\x01'));
  EXPECT_EQ(runTask(failing.finalize()), "");
  EXPECT_TRUE(whisper->requests.empty());
}

// ---- espeak-ng speech through the real detector and Whisper worker ----

namespace {

// The PCM with a small constant added to every sample: the scripted recognizer reads a first
// sample of exactly 0 as silence.
QByteArray offset(QByteArray pcm) {
  // The condition i + 1 < size leaves an odd last byte alone.
  for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
    // The sum is an int, so 32766 + 3 is cut to 32767 instead of wrapping round to a negative
    // sample.
    qToLittleEndian<qint16>(qint16(qBound(-32768, qFromLittleEndian<qint16>(pcm.constData() + i) + 3, 32767)),
                            pcm.data() + i);
  }
  return pcm;
}

}  // namespace

TEST_F(StreamingRecognizerTest, SpokenAudioBecomesSegmentsTurnsAndDisplayTextInOrder) {
  const QByteArray first = spokenPcm(QStringLiteral("Tooth twelve has a mesial caries."));
  const QByteArray second = spokenPcm(QStringLiteral("Does it hurt when I drink something cold?"));
  if (first.isEmpty() || second.isEmpty()) GTEST_SKIP() << "espeak-ng or sox is missing";

  // The Whisper worker with a scripted recognizer ("heard <samples>") and the model's files laid
  // down at their catalogue sizes.
  const QString folder = support.path();
  const QString modelFolder = folder + QStringLiteral("/whisper-models/") + kModel.id;
  ASSERT_TRUE(QDir().mkpath(modelFolder));
  const WhisperModelPaths paths = WhisperModelRepo::modelPathsInDirectory(kModel, modelFolder);
  for (const auto& [path, bytes] : {std::pair{paths.encoder, kModel.encoderBytes},
                                    std::pair{paths.decoder, kModel.decoderBytes},
                                    std::pair{paths.tokens, kModel.tokensBytes}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Sizing the file is enough: the scripted recognizer takes the settings but does not open the
    // files they name.
    ASSERT_TRUE(file.resize(bytes));
  }
  auto script = std::make_shared<scripted_speech::Script>();
  auto service = std::make_unique<WhisperService>(WhisperService::Options{
      .models = std::make_shared<WhisperModelRepo>(ModelDownloadRepo(), [folder]() -> Task<QString> { co_return folder; }),
      .recognizers = scripted_speech::recognizers(script),
      .logicalProcessors = [] { return 4; }});

  // The dentist speaks first, then someone else.
  std::deque<SpeakerTagger::Embedding> voices = {{1, 0, 0}, {0, 1, 0}};
  // The first voice equals the profile, so its cosine of 1 passes the threshold of 0.5 and gives
  // speaker 0. The second is at right angles to it, scores 0 and starts cluster 1.
  auto tagger = std::make_shared<SpeakerTagger>(
      SpeakerTagger::Embedding{1, 0, 0},
      [&voices](std::vector<float>) -> Task<std::optional<SpeakerTagger::Embedding>> {
        SpeakerTagger::Embedding next = voices.front();
        // The last voice stays in the queue, so further segments of the second utterance still get
        // the same speaker.
        if (voices.size() > 1) voices.pop_front();
        co_return next;
      },
      0.5);

  // A plain pointer, so the service has to stay alive for as long as the recognizer can ask for a
  // decode.
  WhisperService* whisperService = service.get();
  StreamingRecognizer::Services services{
      .recognize = [whisperService](std::vector<float> samples, QString language, WhisperModel model) {
        return whisperService->recognizeSamples(std::move(samples), std::move(language), std::move(model));
      },
      .vadModels = VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath()),
      .detectors = [](const VadSettings& settings, const QString& modelPath) -> std::unique_ptr<VoiceActivityDetector> {
        // Static, so the library is loaded at the first detector and outlives each detector made
        // from it.
        static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
        return SherpaVoiceActivityDetector::create(shipped, settings, modelPath, VadModelRepo::kModelBytes);
      },
      .timers = timers.factory(),
      .correct = [](const QString& t) { return t; },
  };
  StreamingRecognizer live(QString(), kModel, [this](const QString& text) { shown << text; },
                           {.tagger = tagger, .labelFor = labelOf}, services);
  runTask(live.init());

  // The 1.5 s pause is longer than the 0.5 s of silence the recognizer asks for and ends the first
  // segment. The closing 0.3 s is too short by itself, which leaves the second utterance to the
  // flush in finalize.
  const QByteArray audio = offset(silence(1.0) + first + silence(1.5) + second + silence(0.3));
  // 3200 bytes are 1600 samples, a tenth of a second; mid() cuts the last chunk to what is left.
  for (qsizetype at = 0; at < audio.size(); at += 3200) live.addAudioChunk(audio.mid(at, 3200));
  // The first utterance is followed by enough silence to end its segment while recording.
  ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }));
  // Only the beginning is compared, because the number after it is the length of the segment the
  // detector cut.
  EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Dentist: heard "))) << shown.last().toStdString();

  const QString transcript = runTask(live.finalize());
  const QList<TranscriptTurn> turns = live.turns();
  ASSERT_EQ(turns.size(), 2);
  EXPECT_EQ(turns[0].speaker, 0);
  EXPECT_EQ(turns[1].speaker, 1);
  EXPECT_TRUE(turns[0].text.startsWith(QStringLiteral("heard ")));
  EXPECT_TRUE(turns[1].text.startsWith(QStringLiteral("heard ")));
  // One second of silence comes first; the bound of 0.5 leaves room for a segment that starts a
  // little before the voice.
  EXPECT_GT(turns[0].start, 0.5);
  EXPECT_LT(turns[0].start, turns[0].end);
  EXPECT_LE(turns[0].end, turns[1].start);
  EXPECT_LT(turns[1].start, turns[1].end);
  // The transcript has no labels; the display text below has the same words with them.
  EXPECT_EQ(transcript, turns[0].text + QLatin1Char(' ') + turns[1].text);
  EXPECT_EQ(shown.last(), QStringLiteral("Dentist: %1 Patient: %2").arg(turns[0].text, turns[1].text));
  // Windows and turns are equal because each turn came from one window, so nothing was merged.
  EXPECT_EQ(live.asrWindows(), turns);

  // The order matters: the recognizer stops first, since it holds the tagger and a plain pointer
  // to the service and is still in scope when the service is destroyed.
  live.dispose();
  tagger->dispose();
  runTask(service->disposeIsolate());
  service.reset();
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

}  // namespace streaming_recognizer_test
