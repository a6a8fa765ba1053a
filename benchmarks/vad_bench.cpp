// CPU cost of voice-activity detection: the speech library's Silero detector with the live
// recognizer's settings, fed one minute of audio (speech from espeak-ng between stretches of
// silence; noise bursts when espeak-ng or sox is missing) in 512-sample windows, as the recorder
// does. Prints the process CPU time per minute of audio, its share of one core, and the time of
// one window (the detector runs on the UI thread).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/speech/speech_library_error.h"
#include "platform/speech/voice_activity_detector.h"

namespace {

// At 16000 samples a second a window of 512 samples is 512 / 16000 = 32 ms. That figure and the
// 16000 in the sox arguments are written out as text further down, so a change here has to be made
// there too.
constexpr int kRate = 16000;
constexpr int kWindow = 512;
constexpr qint64 kModelBytes = 2327524;

// The process clock sums the time of all threads, so work that the speech library hands to threads
// of its own is counted as well. Only the difference of two readings is used.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// An empty result stands for every failure (a tool missing, a non-zero exit, an unreadable file),
// and the caller then falls back to noise.
std::vector<float> spoken(const QString& text) {
  if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
    return {};
  }
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("s.wav"));
  const QString raw = dir.filePath(QStringLiteral("s.raw"));
  if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) != 0) return {};
  // Raw output has no header, so the rate, the single channel and the signed 16-bit samples must
  // be asked for here to match what the loop below reads.
  const QStringList args = {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                            QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                            QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"), raw};
  if (QProcess::execute(QStringLiteral("sox"), args) != 0) return {};
  QFile f(raw);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray pcm = f.readAll();
  std::vector<float> out;
  // The condition i + 1 < size leaves out an odd last byte. Dividing by 32768 maps -32768 to -1.0
  // and 32767 to just under 1.0.
  for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) out.push_back(qFromLittleEndian<qint16>(pcm.constData() + i) / 32768.0f);
  return out;
}

// One minute: speech (or noise bursts) of a few seconds between 1.5 s pauses.
std::vector<float> oneMinute(bool* usedSpeech) {
  std::vector<float> speech =
      spoken(QStringLiteral("Tooth twelve has a mesial caries, tooth fourteen is missing, and the patient "
                            "reports sensitivity to cold on the upper left side."));
  *usedSpeech = !speech.empty();
  if (speech.empty()) {
    speech.resize(3 * kRate);
    for (float& s : speech) s = float(QRandomGenerator::global()->generateDouble() - 0.5) * 0.6f;
  }
  std::vector<float> audio;
  // Whole rounds are added until the minute is full, and the excess is cut afterwards. With the
  // noise a round is 4.5 s or 72000 samples, so 14 rounds give 1008000 samples, cut to 960000.
  while (audio.size() < size_t(60 * kRate)) {
    audio.insert(audio.end(), size_t(1.5 * kRate), 0.0f);
    audio.insert(audio.end(), speech.begin(), speech.end());
  }
  audio.resize(size_t(60 * kRate));
  return audio;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi gives 0 for text that is no number, and the lower bound of 1 keeps the divisions by
  // minutes and the percentiles below defined.
  const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  bool usedSpeech = false;
  const std::vector<float> audio = oneMinute(&usedSpeech);

  VadSettings settings;  // the live recognizer's
  settings.threshold = 0.45f;
  settings.minSilenceSeconds = 0.5f;
  settings.minSpeechSeconds = 0.25f;
  settings.maxSpeechSeconds = 8.0f;
  SherpaOnnxLibrary library(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
  std::unique_ptr<SherpaVoiceActivityDetector> detector;
  try {
    detector = SherpaVoiceActivityDetector::create(library, settings, QStringLiteral(DR_VAD_MODEL), kModelBytes);
  } catch (const SpeechLibraryError& e) {
    std::fprintf(stderr, "vad_bench: %s\n", e.what());
    return 1;
  }

  std::vector<double> windowMicros;
  // Reserved up front so that growing the list does not enter the measured time: 5 minutes need 5
  // * 960000 / 512 = 9375 entries.
  windowMicros.reserve(size_t(minutes) * audio.size() / kWindow);
  long segments = 0;
  QElapsedTimer wall;
  wall.start();
  const double cpuStart = processCpuSeconds();
  for (int m = 0; m < minutes; ++m) {
    // 960000 / 512 is exactly 1875, so no samples are left over and each minute follows the last
    // without a gap, in the same detector.
    for (size_t at = 0; at + kWindow <= audio.size(); at += kWindow) {
      QElapsedTimer one;
      one.start();
      detector->acceptWaveform(std::span<const float>(audio.data() + at, kWindow));
      // One window may complete more than one segment, so the queue is drained before the next.
      // Fetching the segment is part of the time taken, though its content is not used.
      while (!detector->isEmpty()) {
        detector->front();
        detector->pop();
        ++segments;
      }
      windowMicros.push_back(double(one.nsecsElapsed()) / 1e3);
    }
  }
  // Read before the sort, which would otherwise count as detection.
  const double cpu = processCpuSeconds() - cpuStart;
  const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
  std::sort(windowMicros.begin(), windowMicros.end());
  // Needs the sorted list. The position is rounded down: with 9375 windows the median is entry
  // 4687 and p99 entry 9280.
  const auto at = [&](double q) { return windowMicros[size_t(q * double(windowMicros.size() - 1))]; };

  std::printf("audio: %d min of %s between 1.5 s pauses, %zu windows of %d samples\n", minutes,
              usedSpeech ? "espeak-ng speech" : "noise bursts", windowMicros.size(), kWindow);
  std::printf("segments detected: %ld (%.1f per minute)\n", segments, double(segments) / minutes);
  std::printf("CPU per minute of audio: %.0f ms (%.3f %% of one core); wall per minute: %.0f ms\n",
              cpu * 1000.0 / minutes, cpu / (60.0 * minutes) * 100.0, wallSeconds * 1000.0 / minutes);
  std::printf("one window (32 ms of audio): median %.0f us, p99 %.0f us, max %.0f us\n", at(0.5), at(0.99),
              windowMicros.back());
  return 0;
}
