// The texts of a cloud recording's detail view: loads the transcript and the summary, resolves the
// audio object, and polls every 15 s while the cloud library is there and a text is still missing
// (the backend writes them some time after the upload). Each refresh is reported to the owner as a
// RecordingDetailFilesRefreshResult; the owner hands the audio part to its audio controller.
//
// The owner binds the plain functions to its repository and its texts. The controller notifies
// through `changed` only until it is disposed; a result that arrives after disposal changes
// nothing and is reported to nobody.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "recordings/recordings_repo.h"
#include "ui/page/loadable.h"

enum class RecordingDetailFilesRefreshStatus { loaded, unavailable, failed };

struct RecordingDetailFilesRefreshResult {
  RecordingDetailFilesRefreshStatus status = RecordingDetailFilesRefreshStatus::unavailable;
  std::optional<QString> transcript;
  std::optional<QString> summary;
  std::optional<RecordingAudioSource> audioSource;
  // The failure of the audio lookup; the texts were still loaded.
  std::exception_ptr audioResolveError;
  // The failure of a `failed` refresh.
  std::exception_ptr error;

  bool hasTranscript() const;
  bool hasSummary() const;

  // The result of a refresh that found nobody signed in: no texts, no audio.
  static RecordingDetailFilesRefreshResult unavailableResult() { return {}; }
};

class RecordingDetailFilesController : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxTextBytes = 5'242'880;
  static constexpr std::chrono::seconds kPollInterval{15};

  struct Functions {
    // (file name, maximum bytes) → the texts, or none while nobody is signed in.
    std::function<Task<std::optional<RecordingDetailTexts>>(QString, qint64)> fetchTexts;
    std::function<Task<std::optional<RecordingAudioSource>>(QString)> resolveAudio;
    // Whether the cloud library is there (a user is signed in).
    std::function<bool()> cloudAvailable;
    // The text shown when a refresh fails.
    std::function<QString()> failureText;
    std::function<void(const RecordingDetailFilesRefreshResult&)> onResult;
  };

  // `timers`: default the event loop's timers.
  RecordingDetailFilesController(QString fileName, Functions functions, PeriodicTimerFactory timers = {},
                                 QObject* parent = nullptr);
  ~RecordingDetailFilesController() override;

  const QString& fileName() const { return _fileName; }
  const std::optional<QString>& transcript() const { return _transcript; }
  const std::optional<QString>& summary() const { return _summary; }
  bool loading() const { return _loading; }
  const std::optional<QString>& error() const { return _error; }
  bool refreshing() const { return _refreshing; }
  bool disposed() const { return _disposed; }
  bool polling() const { return _pollTimer != nullptr; }

  // The text is there and not blank.
  bool hasTranscript() const;
  bool hasSummary() const;
  // Whether to keep polling: the cloud library is there and the summary (or, without a
  // transcript, anything) is still missing.
  bool shouldPollForFiles() const;
  Loadable<std::monostate> state() const;

  // One refresh of the texts and the audio; a refresh asked for while one runs is dropped. A
  // failure becomes a `failed` result, never a failure of the task.
  Task<void> refresh();
  // Starts the 15 s poll when it should run and is not running; stops it when it should not run.
  void updatePolling();
  void stopPolling();
  // A summary made on request (the regenerate action) replaces the shown one.
  void replaceSummary(std::optional<QString> summary);

  // Stops polling and notifying.
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  void _notify();
  void report(const RecordingDetailFilesRefreshResult& result);

  QString _fileName;
  Functions _functions;
  PeriodicTimerFactory _timers;
  // Tells the refresh still running whether the controller is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  std::optional<QString> _transcript;
  std::optional<QString> _summary;
  bool _loading = true;
  std::optional<QString> _error;
  bool _refreshing = false;
  bool _disposed = false;
  std::unique_ptr<PeriodicTimer> _pollTimer;
};
