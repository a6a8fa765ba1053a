/*
 * Reads, parses, stores and downloads the corrections JSON. The cache methods first resolve the
 * support folder and then hand over to static helpers that take a folder, while the fetch methods
 * ask for metadata first and download the content when its generation differs from the one passed
 * in. Cached and downloaded content go through the same parser, which also notes whether anything
 * in the file was not taken as it stood. The object holds just its options, and read, parse and
 * download failures reach the caller as exceptions.
 */
#include "recording/corrections_dictionary_repo.h"

#include <QFile>
#include <QStringDecoder>
#include <QVariant>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/errors/app_exception.h"
#include "base/errors/format_error.h"
#include "base/files/app_dirs.h"
#include "base/files/owner_only_file.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_refs.h"
#include "cloud/storage/storage_rest.h"

const QString CorrectionsDictionaryRepo::kRemotePath = QStringLiteral("config/whisper-corrections.json");

namespace {

using Json = nlohmann::ordered_json;

// The length is passed explicitly, so a text with an embedded NUL character is not cut short.
QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Replaces the file whole or leaves it as it was (also on a full disk).
void writeWhole(const QString& path, const QByteArray& bytes) { owner_only_file::write(path, bytes); }

// The file's bytes, or none when it does not exist.
std::optional<QByteArray> readIfPresent(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  // A file that exists but cannot be opened throws, so callers can tell a failed read from a cache
  // that was never written.
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  return file.readAll();
}

QString decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The conversion happens when the result is assigned to the QString, so hasError has to be asked
  // afterwards. Invalid bytes would otherwise pass on as replacement characters inside the pairs.
  QString text = decoder(bytes);
  if (decoder.hasError()) throw FormatError(QStringLiteral("the corrections file is not valid UTF-8"));
  return text;
}

// The object's size as the metadata states it (a number, or a text of digits as the REST interface
// sends it); none otherwise.
std::optional<qint64> sizeOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  // A double is converted directly because its text can come out in exponent form, which
  // toLongLong rejects. Text takes the path below: " 2048 " gives 2048, "2 kB" gives none.
  if (value.typeId() == QMetaType::Double) return static_cast<qint64>(value.toDouble());
  bool ok = false;
  const qint64 size = value.toString().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(size) : std::nullopt;
}

// The result is a token compared for equality, so a double is written as plain digits:
// 1700000000.0 becomes "1700000000".
std::optional<QString> textOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.typeId() == QMetaType::QString) return value.toString();
  if (value.typeId() == QMetaType::Double) return QString::number(value.toLongLong());
  return std::nullopt;
}

}  // namespace

CorrectionsDictionaryRepo::CorrectionsDictionaryRepo() : CorrectionsDictionaryRepo(Options{}) {}

CorrectionsDictionaryRepo::CorrectionsDictionaryRepo(Options options) : _options(std::move(options)) {}

Task<QString> CorrectionsDictionaryRepo::_supportFolder() const {
  if (_options.supportFolder) {
    QString folder = co_await _options.supportFolder();
    co_return folder;
  }
  QString folder = co_await AppDirs::support();
  co_return folder;
}

// ---- cache ----

QString CorrectionsDictionaryRepo::nativeCacheFileInDirectory(const QString& folder) {
  return folder + QStringLiteral("/whisper-corrections.json");
}

QString CorrectionsDictionaryRepo::nativeGenerationFileInDirectory(const QString& folder) {
  return folder + QStringLiteral("/whisper-corrections.gen");
}

std::optional<QString> CorrectionsDictionaryRepo::readNativeCachedGenerationFromDirectory(const QString& folder) {
  const std::optional<QByteArray> bytes = readIfPresent(nativeGenerationFileInDirectory(folder));
  if (!bytes) return std::nullopt;
  // Trimming matters because the generation is compared exactly; a trailing line break would make
  // a current cache look outdated.
  return decodeUtf8(*bytes).trimmed();
}

std::optional<QString> CorrectionsDictionaryRepo::readNativeCachedJsonFromDirectory(const QString& folder) {
  const std::optional<QByteArray> bytes = readIfPresent(nativeCacheFileInDirectory(folder));
  if (!bytes) return std::nullopt;
  return decodeUtf8(*bytes);
}

// The bytes are stored unparsed, so members that the parser does not know stay in the cached file.
void CorrectionsDictionaryRepo::saveNativeCachedBytesToDirectory(const QString& folder, const QByteArray& bytes) {
  writeWhole(nativeCacheFileInDirectory(folder), bytes);
}

void CorrectionsDictionaryRepo::saveNativeCachedGenerationToDirectory(const QString& folder,
                                                                      const QString& generation) {
  writeWhole(nativeGenerationFileInDirectory(folder), generation.toUtf8());
}

Task<std::optional<QString>> CorrectionsDictionaryRepo::readCachedGenerationForCurrentPlatform() const {
  const QString folder = co_await _supportFolder();
  co_return readNativeCachedGenerationFromDirectory(folder);
}

Task<std::optional<CorrectionsDictionaryPayload>> CorrectionsDictionaryRepo::readCachedPayloadForCurrentPlatform()
    const {
  const QString folder = co_await _supportFolder();
  const std::optional<QString> text = readNativeCachedJsonFromDirectory(folder);
  if (!text) co_return std::nullopt;
  co_return payloadFromJsonString(*text);
}

Task<void> CorrectionsDictionaryRepo::saveCachedBytesForCurrentPlatform(QByteArray bytes,
                                                                        std::optional<QString> generation) const {
  const QString folder = co_await _supportFolder();
  // The content must go first. If the generation write then fails, the old generation stays beside
  // the new content and the next fetch downloads again; in the reverse order, old content could be
  // marked as current and the update missed.
  saveNativeCachedBytesToDirectory(folder, bytes);
  if (generation) saveNativeCachedGenerationToDirectory(folder, *generation);
}

// ---- payload ----

CorrectionsDictionaryPayload CorrectionsDictionaryRepo::payloadFromBytes(const QByteArray& bytes) {
  return payloadFromJsonString(decodeUtf8(bytes));
}

CorrectionsDictionaryPayload CorrectionsDictionaryRepo::payloadFromJsonString(const QString& text) {
  Json json;
  try {
    // The ordered JSON type keeps members in file order, which becomes the order in which the
    // rules are applied.
    json = Json::parse(text.toStdString());
  } catch (const Json::exception& e) {
    throw FormatError(QStringLiteral("the corrections file is not JSON: ") + QString::fromUtf8(e.what()));
  }
  // Valid JSON such as [] or "x" is refused here, because the member lookups below need an object.
  if (!json.is_object()) throw FormatError(QStringLiteral("the corrections file is not a JSON object"));

  CorrectionsDictionaryPayload payload;
  if (const auto it = json.find("version"); it != json.end()) {
    // Takes 3 but not 3.0 or "3". An unsigned value above INT64_MAX would not fit qint64, so it
    // counts as not read. The signed case is tested first because reading -1 as unsigned would
    // turn it into a huge number.
    if (it->is_number_integer() && (!it->is_number_unsigned() || it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)))
      payload.version = it->get<qint64>();
    else
      payload.readInFull = false;
  }
  // A "word" that is not an object gives none, so the dictionary keeps its current word list.
  if (const auto it = json.find("word"); it != json.end()) payload.word = stringMap(*it);
  if (const auto it = json.find("stem"); it != json.end()) payload.stem = stringMap(*it);
  // This pass changes no pairs; it just decides readInFull. With {"word": {"hll": 5}} the pair is
  // kept with the right form "5", yet the flag turns false, and sync then fetches without a known
  // generation.
  for (auto it = json.begin(); it != json.end(); ++it) {
    const bool known = it.key() == "version" || it.key() == "word" || it.key() == "stem";
    if (!known) payload.readInFull = false;
    if (it.key() == "word" || it.key() == "stem") {
      if (!it->is_object()) payload.readInFull = false;
      else
        for (const auto& pair : it->items())
          if (!pair.value().is_string()) payload.readInFull = false;
    }
  }
  return payload;
}

std::optional<CorrectionPairs> CorrectionsDictionaryRepo::stringMap(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  CorrectionPairs pairs;
  // A text value is taken directly because dump() would add JSON quotes and escapes to it; dump()
  // serves the other kinds, so true becomes "true".
  for (const auto& [key, v] : value.items())
    pairs.insert(fromStd(key), v.is_string() ? fromStd(v.get<std::string>()) : fromStd(v.dump()));
  return pairs;
}

// ---- remote ----

Task<std::optional<RemoteCorrectionsFile>> CorrectionsDictionaryRepo::fetchUpdatedCorrectionsForCurrentPlatform(
    std::optional<QString> knownGeneration) const {
  // The storage client wins when both ways are switched on.
  if (_options.useStorageClient) {
    RemoteCorrectionsFile file = co_await fetchUpdatedCorrections(knownGeneration);
    co_return file;
  }
  if (_options.useStorageRest) {
    RemoteCorrectionsFile file = co_await fetchUpdatedCorrectionsRest(knownGeneration);
    co_return file;
  }
  // None means that no lookup was made, unlike a returned file without bytes, which means that the
  // known generation is current.
  co_return std::nullopt;
}

Task<RemoteCorrectionsFile> CorrectionsDictionaryRepo::fetchUpdatedCorrections(
    std::optional<QString> knownGeneration) const {
  const StorageReference ref =
      _options.storageClient ? _options.storageClient->ref(kRemotePath) : StorageRefs::ref(kRemotePath);
  const FullMetadata metadata = co_await ref.getMetadata();
  std::optional<QString> generation;
  if (!metadata.generation.isEmpty()) {
    generation = metadata.generation;
  } else if (metadata.updated.isValid()) {
    // UTC keeps the token the same when the machine's time zone changes; a local time would look
    // like a new generation.
    generation = metadata.updated.toUTC().toString(Qt::ISODateWithMs);
  }
  // The first test is needed because two empty optionals compare equal: with no generation on
  // either side, the download would be skipped.
  if (generation && generation == knownGeneration) co_return RemoteCorrectionsFile{generation, std::nullopt};

  const std::optional<QByteArray> bytes = co_await ref.getData(kMaxRemoteBytes);
  // Missing data becomes an empty array rather than none, since none would read as up to date. The
  // parser then rejects the empty content as not JSON.
  co_return RemoteCorrectionsFile{generation, bytes.value_or(QByteArray())};
}

Task<RemoteCorrectionsFile> CorrectionsDictionaryRepo::fetchUpdatedCorrectionsRest(
    std::optional<QString> knownGeneration) const {
  StorageRest& rest = _options.storageRest ? *_options.storageRest : StorageRest::instance();
  const QVariantMap metadata = co_await rest.objectMetadata(kRemotePath);
  std::optional<QString> generation = textOf(metadata.value(QStringLiteral("generation")));
  // The update time stands in when there is no generation, as the text the server sent.
  if (!generation) generation = textOf(metadata.value(QStringLiteral("updated")));
  if (generation && generation == knownGeneration) co_return RemoteCorrectionsFile{generation, std::nullopt};

  const std::optional<qint64> size = sizeOf(metadata.value(QStringLiteral("size")));
  // The stated size is checked before the download because the getData call below is given no
  // limit. Exactly 1048576 bytes passes; 1048577 throws.
  if (size && *size > kMaxRemoteBytes) {
    throw StorageRestException(QStringLiteral("%1 is %2 bytes — over the %3-byte corrections cap")
                                   .arg(kRemotePath)
                                   .arg(*size)
                                   .arg(kMaxRemoteBytes));
  }
  QByteArray bytes = co_await rest.getData(kRemotePath);
  co_return RemoteCorrectionsFile{generation, std::move(bytes)};
}
