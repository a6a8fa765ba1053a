// The microphone test on a scripted microphone, a fake clock and a temporary folder of the test's
// own: chunks of a chosen peak, and the folder's leftovers.
#pragma once

#include <QByteArray>
#include <QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "onboarding/mic_test_controller.h"
#include "recording/fake_microphone.h"
#include "support/fake_timers.h"

namespace mic_test_fakes {

// 16-bit little-endian samples; each value a fraction of full scale, rounded away from zero so
// that the sample read back is at least that far from silence.
inline QByteArray pcm(const std::vector<double>& values) {
  QByteArray bytes(qsizetype(values.size() * 2), '\0');
  for (size_t i = 0; i < values.size(); ++i) {
    const double scaled = values[i] * 32768.0;
    const double rounded = scaled < 0 ? std::floor(scaled) : std::ceil(scaled);
    qToLittleEndian<qint16>(qint16(std::clamp(rounded, -32768.0, 32767.0)), bytes.data() + 2 * i);
  }
  return bytes;
}

inline Task<QString> folderTask(QString folder) { co_return folder; }

// The folder once `gate` opens.
inline Task<QString> gatedFolderTask(std::shared_ptr<QPromise<void>> gate, QString folder) {
  QFuture<void> opened = gate->future();
  co_await opened;
  co_return folder;
}

struct Rig {
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  FakeTimers timers;
  QTemporaryDir temp;
  bool folderFails = false;
  std::shared_ptr<QPromise<void>> folderGate;  // holds the start while set

  MicTestController::Services services() {
    return MicTestController::Services{
        .recorders = [mic = mic] { return std::make_unique<PcmRecorder>(FakeMicrophone::factory(mic)); },
        .temporaryFolder = [this]() -> Task<QString> {
          if (folderFails) throw AppException(QStringLiteral("no temporary folder"));
          if (folderGate) return gatedFolderTask(folderGate, temp.path());
          return folderTask(temp.path());
        },
        .timers = timers.factory(),
    };
  }
  // What is left in the temporary folder.
  QStringList leftovers() const {
    return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  int calls(const char* method) const { return int(mic->calls.count(QString::fromLatin1(method))); }
};

}  // namespace mic_test_fakes
