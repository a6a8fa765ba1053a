// What a cloud recording's detail views (the pane beside the list and the full page) read through the
// product's repositories, for the collaborators their caller left empty. The repositories are made on
// first use and shared by everything filled from one `RecordingDetailRepos`.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "jobs/recording_uploads_repo.h"
#include "recordings/recording_detail_audio_controller.h"
#include "recordings/recording_detail_odontogram_controller.h"
#include "recordings/recordings_repo.h"
#include "schedule/patients_repo.h"
#include "schedule/tolbek_repo.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

class RecordingDetailRepos {
 public:
  std::shared_ptr<RecordingsRepo> recordings() { return made(_recordings); }
  std::shared_ptr<RecordingUploadsRepo> uploads() { return made(_uploads); }
  std::shared_ptr<PatientsRepo> patients() { return made(_patients); }
  std::shared_ptr<TolbekRepo> journal() { return made(_journal); }

 private:
  template <typename T>
  static std::shared_ptr<T> made(std::shared_ptr<T>& repo) {
    if (!repo) repo = std::make_shared<T>();
    return repo;
  }

  std::shared_ptr<RecordingsRepo> _recordings;
  std::shared_ptr<RecordingUploadsRepo> _uploads;
  std::shared_ptr<PatientsRepo> _patients;
  std::shared_ptr<TolbekRepo> _journal;
};

// The texts, audio and chart marks of the recording `fileName`; `view` gives the audio's messages in
// its language for as long as it exists.
template <typename Services>
void fillRecordingDetailSources(Services& s, RecordingDetailRepos& repos, const QString& fileName, QWidget* view) {
  if (!s.fetchTexts) {
    s.fetchTexts = [repo = repos.recordings()](QString name, qint64 maxBytes) {
      return repo->fetchCurrentDetailTexts(std::move(name), maxBytes);
    };
  }
  if (!s.resolveAudio) {
    s.resolveAudio = [repo = repos.recordings()](QString name) {
      return repo->resolveCurrentDetailAudioSource(std::move(name));
    };
  }
  if (!s.cloudAvailable) s.cloudAvailable = [repo = repos.recordings()] { return repo->hasCurrentCloudLibrary(); };
  if (!s.audio) {
    QPointer<QWidget> self(view);
    s.audio = RecordingDetailAudioController::repoFunctions(
        repos.recordings(),
        [self] { return self ? l10n::catalogueFor(self.data()).recordings_audio_unavailable() : QString(); },
        [self] { return self ? l10n::catalogueFor(self.data()).recordings_audio_downloadTimedOut() : QString(); },
        [self] { return self ? l10n::catalogueFor(self.data()).recordings_playback_noSoundOutput() : QString(); });
  }
  if (!s.odontogram) s.odontogram = RecordingDetailOdontogramController::productFunctions(repos.patients(), fileName);
}
