// The recognition services behind the model download card, as a test sets them: which models are
// on disk and their sizes, downloads that can be held and made to fail, deletion, the setup resolved
// for a language and the manual choice.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "base/errors/app_exception.h"
#include "onboarding/local_model_download_controller.h"

namespace model_card_fakes {

inline WhisperModel model(const char* id) { return *WhisperModelRegistry::tryById(QString::fromLatin1(id)); }

// The recognition services as the test sets them.
struct Recognition {
  QSet<QString> onDisk;
  QHash<QString, qint64> bytes;
  std::exception_ptr failure;  // the next downloads fail with it
  std::vector<std::pair<QString, bool>> downloads;  // id, force
  std::shared_ptr<QPromise<void>> gate;              // holds downloads while set
  ModelDownloadProgress lastProgress;
  QStringList deleted, handedBack, selected;
  WhisperModel recommended = model("kb-whisper-medium-int8");
  std::optional<QString> sessionModel;

  LocalModelDownloadController::Services services() {
    return LocalModelDownloadController::Services{
        .isModelDownloaded = [this](WhisperModel m) -> Task<bool> { co_return onDisk.contains(m.id); },
        .diskBytes = [this](WhisperModel m) -> Task<qint64> { co_return bytes.value(m.id); },
        .downloadModel = [this](WhisperModel m, ModelDownloadProgress progress, bool force) -> Task<void> {
          downloads.emplace_back(m.id, force);
          lastProgress = progress;
          if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
          }
          if (failure) std::rethrow_exception(failure);
          onDisk.insert(m.id);
        },
        .deleteDownloadedModel = [this](WhisperModel m) -> Task<void> {
          deleted << m.id;
          onDisk.remove(m.id);
          co_return;
        },
        .resolveForLanguage = [this](std::optional<QString>) -> Task<WhisperModelSetup> {
          WhisperModelSetup s;
          s.recommended = recommended;
          s.sessionModel = sessionModel ? model(sessionModel->toLatin1().constData()) : recommended;
          for (const WhisperModel& m : WhisperModelRegistry::all())
            if (onDisk.contains(m.id)) s.downloadedIds << m.id;
          co_return s;
        },
        .selectManually = [this](WhisperModel m) -> Task<void> {
          selected << m.id;
          co_return;
        },
        .handleDeletedModel = [this](WhisperModel m) -> Task<void> {
          handedBack << m.id;
          if (sessionModel == m.id) sessionModel.reset();
          co_return;
        },
    };
  }
};

}  // namespace model_card_fakes
