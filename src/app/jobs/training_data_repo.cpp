/*
 * Connects the training samples to the local outbox, to cloud storage and to Firestore. The three
 * upload methods differ only in object name and content type and meet in uploadSampleObject, which
 * a test can override together with the two Firestore writes. Local file helpers report failure by
 * throwing StateError. The Options functions decide who the owner is, whether the cloud can be
 * used and where the outbox lies.
 */
#include "jobs/training_data_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/errors/state_error.h"
#include "base/files/app_dirs.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/doc_value.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/storage/storage_refs.h"

QString TrainingStoragePaths::sampleDir(const QString& lang, const QString& ownerUid, const QString& sampleId) {
  return QStringLiteral("training-data/%1/%2/%3").arg(lang, ownerUid, sampleId);
}

QString TrainingStoragePaths::objectAtPrefix(const QString& prefix, const QString& fileName) {
  return prefix + u'/' + fileName;
}

TrainingDataRepo::TrainingDataRepo() : TrainingDataRepo(Options{}) {}

// Each function left unset gets its default here, so the other methods can call all three without
// a test; calling an empty std::function would throw.
TrainingDataRepo::TrainingDataRepo(Options options) : _options(std::move(options)) {
  if (!_options.currentUid)
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  if (!_options.cloudAvailable) _options.cloudAvailable = [] { return true; };
  if (!_options.supportFolder) _options.supportFolder = [] { return AppDirs::support(); };
}

std::optional<QString> TrainingDataRepo::currentTrainingOwnerUid() const {
  // Availability is asked first, so the user lookup does not run when the cloud cannot be used.
  if (!_options.cloudAvailable()) return std::nullopt;
  return _options.currentUid();
}

// Only builds the path; the folder is not created here.
Task<QString> TrainingDataRepo::outboxRootDirectory() const {
  const QString support = co_await _options.supportFolder();
  co_return QDir(support).filePath(QStringLiteral("training_outbox"));
}

QByteArray TrainingDataRepo::readLocalFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("could not read a local file: %1").arg(file.errorString()));
  return file.readAll();
}

bool TrainingDataRepo::localFileExists(const QString& path) { return QFileInfo(path).isFile(); }

void TrainingDataRepo::deleteLocalFilePath(const QString& path) {
  // A file that is already gone counts as deleted, so a clean-up can be repeated; only a file that
  // exists and cannot be removed is an error.
  if (QFileInfo::exists(path) && !QFile::remove(path)) throw StateError(QStringLiteral("could not delete a local file"));
}

// The strings are taken by value because a coroutine can outlive the caller's arguments; a
// reference could dangle after the first suspension.
Task<void> TrainingDataRepo::uploadEnvelopeObject(QString localPath, QString prefix) {
  const QString objectPath = TrainingStoragePaths::objectAtPrefix(prefix, QStringLiteral("envelope.json"));
  const QString contentType = QStringLiteral("application/json");
  co_await uploadSampleObject(std::move(localPath), objectPath, contentType);
}

Task<void> TrainingDataRepo::uploadEncryptedMetaObject(QString localPath, QString prefix) {
  // This name and that of the audio object must match the "name" entries that
  // encryptTrainingSample writes into the envelope.
  const QString objectPath = TrainingStoragePaths::objectAtPrefix(prefix, QStringLiteral("meta.json.enc"));
  const QString contentType = QStringLiteral("application/octet-stream");
  co_await uploadSampleObject(std::move(localPath), objectPath, contentType);
}

Task<void> TrainingDataRepo::uploadEncryptedAudioObject(QString localPath, QString prefix) {
  const QString objectPath = TrainingStoragePaths::objectAtPrefix(prefix, QStringLiteral("audio.wav.enc"));
  const QString contentType = QStringLiteral("application/octet-stream");
  co_await uploadSampleObject(std::move(localPath), objectPath, contentType);
}

Task<void> TrainingDataRepo::uploadSampleObject(QString localPath, QString objectPath, QString contentType) {
  const StorageReference ref = StorageRefs::ref(objectPath);
  SettableMetadata metadata;
  metadata.contentType = contentType;
  co_await ref.putFile(localPath, metadata);
}

Task<void> TrainingDataRepo::commitSample(nlohmann::ordered_json indexDoc, QString ownerUid, QString sampleId, QString prefix) {
  const DocValue fields = DocValue::fromJson(indexDoc);
  DocMap data = fields.toMap();
  data.insert(QStringLiteral("clinicUid"), ownerUid);
  data.insert(QStringLiteral("storagePrefix"), prefix);
  data.insert(QStringLiteral("createdAt"), FsFieldValue::serverTimestamp());
  // The sample id is the document id, so committing the same sample again addresses the same
  // document and adds no second one.
  const FsDocumentRef doc = FsPaths::trainingSamples().doc(sampleId);
  try {
    co_await doc.set(std::move(data));
  } catch (const FirestoreRestException& e) {
    const QString status = e.status().value_or(QString());
    // These two refusals end the commit normally, so the caller goes on as after a successful
    // write; any other status, or none, is thrown on.
    if (status != u"PERMISSION_DENIED" && status != u"ALREADY_EXISTS") throw;
  }
}

// Reads the count and writes it back plus one, starting from 0 when no number is stored: the first
// donation gives 1. Unlike commitSample, a repeated call counts again, so it belongs once to each
// sample.
Task<void> TrainingDataRepo::incrementDonationCount(QString uid) {
  const FsDocumentRef doc = FsPaths::userDoc(uid);
  const FsDocumentSnapshot snapshot = co_await doc.get();
  const qint64 count = snapshot.get(QStringLiteral("trainingSampleCount")).toInt(0);
  DocMap data;
  data.insert(QStringLiteral("trainingSampleCount"), count + 1);
  co_await doc.set(std::move(data), true);
}
