// Where the corrections dictionary's pairs are kept besides the built-in defaults: the cache in the
// application-support folder ("whisper-corrections.json", the remote file's bytes as downloaded,
// and "whisper-corrections.gen", its storage generation) and the remote file
// "config/whisper-corrections.json" at the root of the project's bucket, which is downloaded only
// when its generation differs from the cached one and never when it is over 1 MiB.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "base/async/task.h"
#include "base/text/ordered_map.h"

class StorageClient;
class StorageRest;

// Ordered pairs of a wrong form and its right text.
using CorrectionPairs = OrderedMap<QString>;

// The dictionary file read as data: each part absent when the file does not give it.
struct CorrectionsDictionaryPayload {
  std::optional<qint64> version;
  std::optional<CorrectionPairs> word;
  std::optional<CorrectionPairs> stem;
  // Every member was taken as it stands: no member unknown, none of another kind, no pair's
  // right form other than a text.
  bool readInFull = true;
};

// The remote file as fetched: its generation, and its bytes only when the known generation was
// not current.
struct RemoteCorrectionsFile {
  std::optional<QString> generation;
  std::optional<QByteArray> bytes;
};

class CorrectionsDictionaryRepo {
 public:
  static constexpr qint64 kMaxRemoteBytes = 1048576;
  static const QString kRemotePath;  // "config/whisper-corrections.json"

  struct Options {
    // The two ways to the remote file; the first one switched on is used. This build reads the
    // file through the cloud storage client; the storage REST path stays switched off.
    bool useStorageClient = true;
    bool useStorageRest = false;
    // The clients to use; null means the process-wide one.
    StorageClient* storageClient = nullptr;
    StorageRest* storageRest = nullptr;
    // The folder of the cache; empty means AppDirs::support.
    std::function<Task<QString>()> supportFolder;
  };

  CorrectionsDictionaryRepo();
  explicit CorrectionsDictionaryRepo(Options options);

  // The cached generation, trimmed, or none when there is no file.
  Task<std::optional<QString>> readCachedGenerationForCurrentPlatform() const;
  // The cached payload, or none when there is no file; fails when the file cannot be read as one.
  Task<std::optional<CorrectionsDictionaryPayload>> readCachedPayloadForCurrentPlatform() const;
  // Writes the bytes, then (when given) the generation; each file is replaced whole or not at all.
  Task<void> saveCachedBytesForCurrentPlatform(QByteArray bytes, std::optional<QString> generation) const;

  static QString nativeCacheFileInDirectory(const QString& folder);
  static QString nativeGenerationFileInDirectory(const QString& folder);
  static std::optional<QString> readNativeCachedGenerationFromDirectory(const QString& folder);
  static std::optional<QString> readNativeCachedJsonFromDirectory(const QString& folder);
  static void saveNativeCachedBytesToDirectory(const QString& folder, const QByteArray& bytes);
  static void saveNativeCachedGenerationToDirectory(const QString& folder, const QString& generation);

  // The payload of UTF-8 bytes; FormatError when they are not UTF-8, not JSON or not an object.
  static CorrectionsDictionaryPayload payloadFromBytes(const QByteArray& bytes);
  static CorrectionsDictionaryPayload payloadFromJsonString(const QString& text);
  // An object's members in order, each value as text (a non-text value as its JSON text);
  // none for anything but an object.
  static std::optional<CorrectionPairs> stringMap(const nlohmann::ordered_json& value);

  // The remote file through the chosen client; none when neither way is switched on.
  Task<std::optional<RemoteCorrectionsFile>> fetchUpdatedCorrectionsForCurrentPlatform(
      std::optional<QString> knownGeneration) const;
  Task<RemoteCorrectionsFile> fetchUpdatedCorrections(std::optional<QString> knownGeneration) const;
  Task<RemoteCorrectionsFile> fetchUpdatedCorrectionsRest(std::optional<QString> knownGeneration) const;

 private:
  Task<QString> _supportFolder() const;

  Options _options;
};
