// All storage of the voice profile in one object: the device's copy (VoiceProfileRepoLocal) and
// the cloud backup with the user document's flags (VoiceProfileRepoCloud). The voice-profile
// service does all of its profile work through one; the enrolment recorder makes another for the
// paths of its take files.
#pragma once

#include "recording/voice_profile_repo_cloud.h"
#include "recording/voice_profile_repo_local.h"

class VoiceProfileRepo : public VoiceProfileRepoLocal, public VoiceProfileRepoCloud {
 public:
  struct Options {
    VoiceProfileRepoCloud::Options cloud;
    VoiceProfileRepoLocal::Folder documents;  // default: AppDirs::documents
    VoiceProfileRepoLocal::Folder temporary;  // default: AppDirs::temporary
  };

  VoiceProfileRepo();
  explicit VoiceProfileRepo(Options options)
      : VoiceProfileRepoLocal(std::move(options.documents), std::move(options.temporary)),
        VoiceProfileRepoCloud(std::move(options.cloud)) {}
};

inline VoiceProfileRepo::VoiceProfileRepo() : VoiceProfileRepo(Options{}) {}
