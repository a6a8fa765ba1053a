// Audio and detectors for the voice-activity tests: speech made by espeak-ng in the system's PCM
// format, silence, and a scripted detector that records what it is fed.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/speech/voice_activity_detector.h"

namespace vad_test {

// `text` spoken by espeak-ng, as 16 kHz mono signed 16-bit little-endian PCM (no header); empty
// when espeak-ng or sox is missing or fails.
inline QByteArray spokenPcm(const QString& text) {
  if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
    return {};
  }
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("spoken.wav"));
  const QString raw = dir.filePath(QStringLiteral("spoken.raw"));
  if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) != 0) return {};
  if (QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                                QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                                QStringLiteral("signed-integer"), raw}) != 0) {
    return {};
  }
  QFile f(raw);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray silence(double seconds) { return QByteArray(qsizetype(seconds * 16000) * 2, '\0'); }

// Samples from the first to the last one louder than `level`, in seconds.
inline double audibleSeconds(const QByteArray& pcm, int level = 500) {
  qsizetype first = -1;
  qsizetype last = -1;
  for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
    if (std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))) > level) {
      if (first < 0) first = i / 2;
      last = i / 2;
    }
  }
  return first < 0 ? 0.0 : double(last - first + 1) / 16000.0;
}

// What a scripted detector saw, shared with the test.
struct DetectorLog {
  std::vector<std::vector<float>> windows;
  int flushes = 0;
  std::vector<VadSegment> ready;  // handed out oldest first by front/pop
  std::vector<VadSegment> onFlush;  // become ready at the flush
  VadSettings settings;
  QString modelPath;
  int created = 0;
  int destroyed = 0;
};

class ScriptedDetector final : public VoiceActivityDetector {
 public:
  explicit ScriptedDetector(std::shared_ptr<DetectorLog> log) : _log(std::move(log)) { ++_log->created; }
  ~ScriptedDetector() override { ++_log->destroyed; }
  void acceptWaveform(std::span<const float> samples) override {
    _log->windows.emplace_back(samples.begin(), samples.end());
  }
  bool isEmpty() const override { return _log->ready.empty(); }
  VadSegment front() const override { return _log->ready.front(); }
  void pop() override { _log->ready.erase(_log->ready.begin()); }
  void flush() override {
    ++_log->flushes;
    _log->ready.insert(_log->ready.end(), _log->onFlush.begin(), _log->onFlush.end());
    _log->onFlush.clear();
  }

 private:
  std::shared_ptr<DetectorLog> _log;
};

}  // namespace vad_test
