/*
 * Holds the catalogue of speaker-embedding models, finds and downloads their files, and stores the
 * threshold override. Path lookups build on each other: modelDir creates the folder, modelPath
 * adds the file name, and both isDownloaded and download start from that path. A download counts
 * as successful only after isDownloaded has checked the file on disk. The override goes through
 * the shared preferences and has no link to the model files.
 */
#include "recording/speaker_models.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "base/errors/format_error.h"
#include "base/files/app_dirs.h"
#include "base/prefs/prefs_keys.h"
#include "model_sources_config.h"

namespace {
Q_LOGGING_CATEGORY(lcSpeakerModels, "app.recording")
}  // namespace

const QList<SpeakerEmbeddingModel>& SpeakerModelRegistry::all() {
  // Built once, on the first call, and kept for the life of the process, so the returned reference
  // stays valid. The order matters: byIdOrDefault falls back to the first entry.
  static const QList<SpeakerEmbeddingModel> catalogue{
      SpeakerEmbeddingModel{
          .id = QStringLiteral("speaker-titanet-small"),
          .displayName = QStringLiteral("TitaNet Small (NeMo)"),
          .url = QString::fromLatin1(build_config::kSpeakerTitanetSmallUrl),
          .fileName = QStringLiteral("nemo_en_titanet_small.onnx"),
          .sizeBytes = 40257283,
          .dim = 192,
      },
      SpeakerEmbeddingModel{
          .id = QStringLiteral("speaker-wespeaker-campp"),
          .displayName = QStringLiteral("CAM++ (WeSpeaker)"),
          .url = QString::fromLatin1(build_config::kSpeakerWespeakerCamppUrl),
          .fileName = QStringLiteral("wespeaker_en_voxceleb_CAM++.onnx"),
          .sizeBytes = 29292684,
          .dim = 192,
      },
  };
  return catalogue;
}

std::optional<SpeakerEmbeddingModel> SpeakerModelRegistry::tryById(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const SpeakerEmbeddingModel& model : all())
    if (model.id == *id) return model;
  return std::nullopt;
}

SpeakerEmbeddingModel SpeakerModelRegistry::byIdOrDefault(const std::optional<QString>& id) {
  // The fallback argument is evaluated even when the id is found, so the catalogue must never be
  // empty.
  return tryById(id).value_or(all().first());
}

SpeakerModelRepo::SpeakerModelRepo() : SpeakerModelRepo(ModelDownloadRepo(), &AppDirs::support) {}

SpeakerModelRepo::SpeakerModelRepo(ModelDownloadRepo downloads, SupportFolder supportFolder)
    : _downloads(std::move(downloads)), _supportFolder(std::move(supportFolder)) {}

// The model is taken by value: the coroutine reads it after a suspension, when the caller's own
// object may be gone.
Task<QString> SpeakerModelRepo::modelDir(SpeakerEmbeddingModel model) {
  const QString support = co_await _supportFolder();
  const QString dir = support + QStringLiteral("/speaker-models/") + model.id;
  // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
  if (!QDir().mkpath(dir)) throw FileSystemError(QStringLiteral("Create folder"), dir, 0, QStringLiteral("mkpath failed"));
  co_return dir;
}

Task<QString> SpeakerModelRepo::modelPath(SpeakerEmbeddingModel model) {
  const QString dir = co_await modelDir(model);
  co_return dir + QLatin1Char('/') + model.fileName;
}

Task<bool> SpeakerModelRepo::isDownloaded(SpeakerEmbeddingModel model) {
  const QString path = co_await modelPath(model);
  const QFileInfo info(path);
  // A file cut short (a download that stopped, a full disk) is not the model: the library fails
  // on it every time, so it counts as missing and the download is offered again.
  co_return info.isFile() && (model.sizeBytes <= 0 || modelFileLengthFits(info.size(), model.sizeBytes));
}

Task<void> SpeakerModelRepo::download(SpeakerEmbeddingModel model, ModelDownloadProgress onProgress) {
  const QString path = co_await modelPath(model);
  QList<ModelDownloadTask> tasks{ModelDownloadTask{model.url, path, model.sizeBytes}};
  // An error thrown here leaves the function at once, skipping the check and the deletion below.
  co_await _downloads.downloadAll(std::move(tasks), model.displayName, std::move(onProgress));
  // The file on disk decides, not the downloader's normal return: a missing file or one of the
  // wrong length is reported as an error.
  const bool present = co_await isDownloaded(model);
  if (!present) {
    // A file cut short goes: it is no model, and the next download fetches it anew.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
      qCWarning(lcSpeakerModels).noquote() << QStringLiteral("Could not delete the incomplete file ") + path;
    // Thrown whether or not the deletion worked; a failed deletion is only logged.
    throw ModelDownloadError(ModelDownloadError::Kind::incomplete,
                             QStringLiteral("Speaker model download finished but ") + model.fileName +
                                 QStringLiteral(" is incomplete"));
  }
}

Task<std::optional<double>> SpeakerPreferencesRepo::readThresholdOverride() {
  const std::optional<QVariant> stored = _prefs.value(PrefsKeys::speakerThresholdOverride);
  if (!stored) co_return std::nullopt;
  // Stays false for types the switch does not accept, such as a bool, so they end in the TypeError
  // below.
  bool ok = false;
  double threshold = 0;
  switch (stored->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
      threshold = stored->toDouble(&ok);
      break;
    case QMetaType::QString:  // the settings file keeps numbers as text
      // The text is read in the C locale whatever the system language: " 0.5 " gives 0.5, while
      // "0,5" is refused.
      threshold = stored->toString().trimmed().toDouble(&ok);
      break;
    default:
      break;
  }
  if (!ok) throw TypeError(QStringLiteral("the stored speaker threshold override is not a number"));
  co_return threshold;
}

// Erasing the key, rather than storing a special value, is what makes readThresholdOverride return
// none again.
Task<void> SpeakerPreferencesRepo::saveThresholdOverride(std::optional<double> threshold) {
  if (threshold)
    _prefs.write(PrefsKeys::speakerThresholdOverride, *threshold);
  else
    _prefs.erase(PrefsKeys::speakerThresholdOverride);
  // Nothing is awaited here; this statement is what makes the function a coroutine and so gives it
  // a Task to return.
  co_return;
}
