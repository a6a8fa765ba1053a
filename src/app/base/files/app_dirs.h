// The three standard folders of the system. Each is created when missing; an operation fails
// (AppException) only when the platform cannot name its folder.
#pragma once

#include <QString>

#include "base/async/task.h"

class AppDirs {
 public:
  // The user's documents folder: pending recordings, the local job store, the voice profile.
  static Task<QString> documents();
  // The application-support folder: downloaded models, the corrections cache, dictation audio.
  static Task<QString> support();
  // The temporary folder: enrolment and microphone-test takes, copies of cloud audio. It lies in
  // the application's own data folder and is the user's only.
  static Task<QString> temporary();
};
