// Where training samples live: the outbox folder on this device, the sample folders in cloud
// storage ("training-data/<lang>/<ownerUid>/<sampleId>", at the bucket root), the index documents
// `training_samples/<sampleId>` and the donation counter of the user document. The cloud side is
// virtual so that the upload service can be tested against a fake.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/async/task.h"

class TrainingStoragePaths {
 public:
  static QString sampleDir(const QString& lang, const QString& ownerUid, const QString& sampleId);
  static QString objectAtPrefix(const QString& prefix, const QString& fileName);
};

class TrainingDataRepo {
 public:
  struct Options {
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user
    std::function<bool()> cloudAvailable;                // default: always true
    std::function<Task<QString>()> supportFolder;        // default: AppDirs::support
  };

  TrainingDataRepo();
  explicit TrainingDataRepo(Options options);
  virtual ~TrainingDataRepo() = default;

  // `platformSupported` when the cloud is available, else false.
  bool isLocalCaptureSupportedForCurrentPlatform(bool cloudAvailable, bool platformSupported) const {
    return cloudAvailable && platformSupported;
  }
  bool isLocalCaptureSupportedOnCurrentPlatform(bool platformSupported) const {
    return isLocalCaptureSupportedForCurrentPlatform(_options.cloudAvailable(), platformSupported);
  }
  // The signed-in user's id when cloud storage is available, else none.
  std::optional<QString> currentTrainingOwnerUid() const;

  // "<application-support folder>/training_outbox".
  Task<QString> outboxRootDirectory() const;
  static QByteArray readLocalFileBytes(const QString& path);
  static bool localFileExists(const QString& path);
  // Deletes the file when it exists.
  static void deleteLocalFilePath(const QString& path);

  QString sampleStoragePrefix(const QString& lang, const QString& ownerUid, const QString& sampleId) const {
    return TrainingStoragePaths::sampleDir(lang, ownerUid, sampleId);
  }
  Task<void> uploadEnvelopeObject(QString localPath, QString prefix);
  Task<void> uploadEncryptedMetaObject(QString localPath, QString prefix);
  Task<void> uploadEncryptedAudioObject(QString localPath, QString prefix);

  // Uploads the local file as `objectPath` with its content type and waits for the upload.
  virtual Task<void> uploadSampleObject(QString localPath, QString objectPath, QString contentType);
  // Writes the index document with clinicUid, storagePrefix and the server's createdAt, replacing
  // any earlier one. A refusal as "permission-denied" or "already-exists" counts as done.
  virtual Task<void> commitSample(nlohmann::ordered_json indexDoc, QString ownerUid, QString sampleId, QString prefix);
  // Raises the user's `trainingSampleCount` by one.
  virtual Task<void> incrementDonationCount(QString uid);

 private:
  Options _options;
};
