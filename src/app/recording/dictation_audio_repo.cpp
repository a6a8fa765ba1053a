/*
 * Builds the path of a new WAV file from the clock and the support folder; the static methods
 * depend on their arguments alone.
 */
#include "recording/dictation_audio_repo.h"

#include <QDir>

#include "base/files/app_dirs.h"
#include "base/time/app_clock.h"

Task<QString> DictationAudioRepo::newLocalWavPath() const {
  const PreciseDateTime now = AppClock::nowPrecise();
  const QString folder = co_await AppDirs::support();
  co_return localWavPathInDirectoryPath(folder, now);
}

QString DictationAudioRepo::localWavPathInDirectoryPath(const QString& directory, const PreciseDateTime& time) {
  return QDir::toNativeSeparators(directory + QLatin1Char('/') + localWavFileNameForTimestamp(time));
}

QString DictationAudioRepo::localWavFileNameForTimestamp(const PreciseDateTime& time) {
  const qint64 micros = time.toMicrosSinceEpoch();
  qint64 ms = micros / 1000;
  // Division truncates toward zero, so times before 1970 need a step down: -1500 µs gives -1, then
  // -2.
  if (micros % 1000 != 0 && micros < 0) --ms;
  return QStringLiteral("odontogram_dict") + QLatin1Char('_') + QString::number(ms) + QStringLiteral(".wav");
}
