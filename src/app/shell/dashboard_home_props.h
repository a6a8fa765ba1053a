// What the Home tab's controller hands to its layout at every rebuild: the recording flags, today's
// patients and the choice among them, the live text and audio, and the callbacks of the controls.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "base/async/stream.h"
#include "schedule/patient.h"
#include "shell/dashboard_process_queue_panel.h"

struct DashboardHomeProps {
  bool isFreeMode = true;
  bool isRecording = false;  // also while paused
  bool isPaused = false;
  bool isStarting = false;
  std::function<void(bool free)> onModeChanged;
  bool hasUser = false;
  QList<Patient> patients;
  std::optional<Patient> selectedPatient;
  std::optional<QString> selectedKey;
  // While recording: the visit's patient as the signed-in account may see it, and whether the visit
  // is another account's (then it names no patient, shows no live text and can only be stopped).
  std::optional<Patient> recordingPatient;
  bool recordingOfAnotherAccount = false;
  bool loadingPatients = false;
  std::function<void(std::optional<QString> key, std::optional<Patient> patient)> onPatientSelected;
  std::function<void()> onRefreshPatients;
  QString liveText;
  std::optional<Stream<QByteArray>> pcmStream;  // none while no on-device recorder runs
  std::function<std::chrono::milliseconds()> elapsed;  // on-device recording time without pauses
  std::function<void()> onPrimaryPressed;
  std::function<void()> onStop;
  std::function<void()> onLogoTap;
  std::function<void(const QString& tabId)> onNavigate;
  // The developer process-queue panel under the cards; none: no panel.
  std::optional<DashboardProcessQueuePanel::Props> processQueuePanel;
};
