// The speaker-embedding models the system knows (the first is the default), their files under
// "<support>/speaker-models/<id>/<file name>", their download, and the one device preference of
// speaker identification: the threshold override. A model file counts as downloaded when its size
// is within the downloader's tolerance of the catalogue's (any size where the catalogue has none);
// the downloader skips exactly such a file.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "base/prefs/preferences.h"
#include "recording/model_download_repo.h"

struct SpeakerEmbeddingModel {
  QString id;
  QString displayName;  // the name the downloader reports the model under
  QString url;          // download address of the file
  QString fileName;
  qint64 sizeBytes = 0;
  qint64 dim = 0;       // embedding dimension

  bool operator==(const SpeakerEmbeddingModel&) const = default;
};

class SpeakerModelRegistry {
 public:
  static const QList<SpeakerEmbeddingModel>& all();
  static std::optional<SpeakerEmbeddingModel> tryById(const std::optional<QString>& id);
  // The entry with that id, else the first entry.
  static SpeakerEmbeddingModel byIdOrDefault(const std::optional<QString>& id);
};

class SpeakerModelRepo {
 public:
  // Gives the application-support folder.
  using SupportFolder = std::function<Task<QString>()>;

  SpeakerModelRepo();
  SpeakerModelRepo(ModelDownloadRepo downloads, SupportFolder supportFolder);

  // "<support>/speaker-models/<id>", created with its parents when missing.
  Task<QString> modelDir(SpeakerEmbeddingModel model);
  // The model file's path (asking for it creates the folder).
  Task<QString> modelPath(SpeakerEmbeddingModel model);
  // The model file exists with its complete size.
  Task<bool> isDownloaded(SpeakerEmbeddingModel model);
  // Completes when the file is there; the progress goes from 0 to 1.
  Task<void> download(SpeakerEmbeddingModel model, ModelDownloadProgress onProgress);

 private:
  ModelDownloadRepo _downloads;
  SupportFolder _supportFolder;
};

class SpeakerPreferencesRepo {
 public:
  explicit SpeakerPreferencesRepo(Preferences& prefs = Preferences::instance()) : _prefs(prefs) {}

  // None when no override is stored; TypeError for a stored value that is not a number.
  Task<std::optional<double>> readThresholdOverride();
  // None removes the override.
  Task<void> saveThresholdOverride(std::optional<double> threshold);

 private:
  Preferences& _prefs;
};
