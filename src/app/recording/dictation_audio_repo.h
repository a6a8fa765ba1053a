// Names of the chart dictation's WAV files: "odontogram_dict_<ms>.wav" in the application-support
// folder, <ms> the time in whole milliseconds since 1970-01-01 UTC (rounded down).
#pragma once

#include <QString>

#include "base/async/task.h"
#include "base/time/precise_date_time.h"

class DictationAudioRepo {
 public:
  // The application-support folder joined with the file name for the current time.
  Task<QString> newLocalWavPath() const;
  static QString localWavPathInDirectoryPath(const QString& directory, const PreciseDateTime& time);
  static QString localWavFileNameForTimestamp(const PreciseDateTime& time);
};
