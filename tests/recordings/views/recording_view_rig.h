// What the tests of the recording views share: a window in the light theme with a catalogue and
// snack bars that stay, the detail's audio, chart and template collaborators for a test that does not look
// at them (nothing plays, the chart has no findings and keeps nothing), and the patients a test
// gives the detail's patient link.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "recordings/recording_detail_audio_controller.h"
#include "recordings/recording_detail_odontogram_controller.h"
#include "recordings/recording_detail_template_controller.h"
#include "schedule/patient_picker_records.h"
#include "support/silent_audio_player_port.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

namespace recording_view_rig {

// A snack messenger on `window` whose bars stay until the next one.
inline SnackMessenger* lastingSnacks(QWidget& window) {
  auto* snacks = new SnackMessenger(&window);
  snacks->setDisplayDuration(600000);
  return snacks;
}

// Gives `window` the light theme and the catalogue of `language`, sizes it, and returns its lasting
// snack messenger.
inline SnackMessenger* prepareWindow(QWidget& window, QSize size, const QString& language = QStringLiteral("en")) {
  theme_install::install(AppTheme::light(), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(language));
  window.resize(size);
  return lastingSnacks(window);
}

// Audio that is prepared at once from nowhere and plays on a silent player.
inline RecordingDetailAudioController::Functions silentAudio() {
  RecordingDetailAudioController::Functions audio;
  audio.preparePlayback = [](std::optional<RecordingAudioSource>, QString, std::optional<QString>,
                             std::chrono::milliseconds, std::function<void(double)>) -> Task<QString> {
    co_return QString();
  };
  audio.deleteLocalFile = [](QString) {};
  audio.unavailableText = [] { return QStringLiteral("unavailable"); };
  audio.playbackErrorText = [](std::exception_ptr) { return QStringLiteral("error"); };
  return audio;
}

inline RecordingDetailAudioController::PlayerFactory silentPlayer() {
  return [] { return std::unique_ptr<RecordingDetailAudioPlayerPort>(new SilentAudioPlayerPort); };
}

// A chart with no saved findings and no dismissed suggestions that keeps nothing it is given.
inline RecordingDetailOdontogramController::Functions emptyChart() {
  RecordingDetailOdontogramController::Functions odo;
  odo.readDismissedKeys = []() -> Task<QSet<QString>> { co_return QSet<QString>{}; };
  odo.saveDismissedKeys = [](QSet<QString>) -> Task<void> { co_return; };
  odo.fetchSavedFindings = [](QString) -> Task<std::optional<QList<Finding>>> { co_return QList<Finding>{}; };
  odo.saveMarks = [](QString, QList<TranscriptMark>) -> Task<SaveMarksResult> { co_return SaveMarksResult{}; };
  return odo;
}

// No templates, none chosen and no text of its own, and nothing kept of what it is given.
inline RecordingDetailTemplateController::Functions noTemplates() {
  RecordingDetailTemplateController::Functions t;
  t.fetchTemplates = []() -> Task<QList<TolbekTemplate>> { co_return QList<TolbekTemplate>{}; };
  t.fetchDefaultTemplateId = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
  t.readSelectedId = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
  t.saveSelectedId = [](QString) -> Task<void> { co_return; };
  t.readOverride = [](QString) -> Task<std::optional<QString>> { co_return std::nullopt; };
  t.saveOverride = [](QString, QString) -> Task<void> { co_return; };
  t.clearOverrideText = []() -> Task<void> { co_return; };
  t.clearSelectionAndOverride = []() -> Task<void> { co_return; };
  t.readStoredDeviceOverride = [](QString) { return std::optional<QString>(); };
  return t;
}

// A patient of the clinic's own register (id "p1").
inline PatientSelectionRecord ownPatient(const char* first, const char* last, const char* personalId) {
  return PatientSelectionRecord::fromDizoduRorari(QString(), QString::fromUtf8(first),
                                                  QString::fromUtf8(first) + u' ' + QString::fromUtf8(last),
                                                  QString::fromUtf8(last), QStringLiteral("p1"),
                                                  QString::fromLatin1(personalId));
}

// The patients the detail's patient link loads (the failure of both loads when set), the picker's
// choice, and what the picker was offered.
struct PatientScript {
  std::optional<QList<PatientSelectionRecord>> journal = QList<PatientSelectionRecord>{};
  std::optional<QList<PatientPickerRecord>> own = QList<PatientPickerRecord>{};
  std::exception_ptr loadFailure;
  std::optional<QList<PatientSelectionRecord>> offered;  // what the picker got
  std::optional<PatientSelectionRecord> pick;
  bool realPicker = false;  // the view's own picker sheet instead of `pick`
};

// Gives the view of `Services` (the pane's or the page's) the patients of `script`, and its picker
// unless the test wants the view's own sheet.
template <class Services>
void answerPatients(Services& s, PatientScript* script) {
  s.fetchJournalPatients = [script]() -> Task<std::optional<QList<PatientSelectionRecord>>> {
    if (script->loadFailure) std::rethrow_exception(script->loadFailure);
    std::optional<QList<PatientSelectionRecord>> journal = script->journal;  // a copy: the script keeps its list
    co_return journal;
  };
  s.fetchRegisterPatients = [script]() -> Task<std::optional<QList<PatientPickerRecord>>> {
    if (script->loadFailure) std::rethrow_exception(script->loadFailure);
    std::optional<QList<PatientPickerRecord>> own = script->own;  // a copy: the script keeps its list
    co_return own;
  };
  if (!script->realPicker) {
    s.pickPatient = [script](QWidget*, QList<PatientSelectionRecord> records) -> Task<std::optional<PatientSelectionRecord>> {
      script->offered = records;
      co_return script->pick;
    };
  }
}

}  // namespace recording_view_rig
