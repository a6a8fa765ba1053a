/*
 * Converts a voice profile and its consent to and from JSON, with embeddings stored as Base64 text
 * of little-endian floats. Reading goes from bytes to a JSON value to typed fields through small
 * helpers that share one policy: a missing required key or unreadable content throws FormatError,
 * a value of the wrong type throws TypeError, and an optional key falls back to a default. Parsing
 * does not compare the embedding sizes with `dim`; ensureFits does that and has to be called
 * separately.
 */
#include "recording/voice_profile.h"

#include <QDateTime>
#include <QtEndian>
#include <cstring>

#include "base/errors/format_error.h"

const QString VoiceConsent::kTextVersion = QStringLiteral("voiceConsent.v1");
const QString VoiceProfile::kDefaultWavFile = QStringLiteral("enrollment.wav");

namespace {

using Json = nlohmann::ordered_json;

// The length is passed explicitly, so a text with a zero character inside is not cut short.
QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string toStd(const QString& s) { return s.toStdString(); }

// The value under `key`, or nullptr when it is absent or null (both count as missing).
const Json* field(const Json& object, const char* key) {
  // The returned pointer points into `object` and is valid only while that object lives unchanged.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
  throw TypeError(QStringLiteral("voice profile key \"%1\" is not %2")
                      .arg(QString::fromLatin1(key), QString::fromLatin1(expected)));
}

const Json& required(const Json& object, const char* key) {
  const Json* value = field(object, key);
  if (!value) throw FormatError(QStringLiteral("voice profile key \"%1\" is missing").arg(QString::fromLatin1(key)));
  return *value;
}

QString text(const Json& value, const char* key) {
  if (!value.is_string()) wrongType(key, "a text");
  return fromStd(value.get<std::string>());
}
QString textOr(const Json& object, const char* key, const QString& fallback) {
  const Json* value = field(object, key);
  return value ? text(*value, key) : fallback;
}
qint64 integer(const Json& value, const char* key) {
  // A number written with a fraction is refused even when it is whole: 192 passes, 192.0 does not.
  if (!value.is_number_integer()) wrongType(key, "an integer");
  return value.get<qint64>();
}
double numberOr(const Json& object, const char* key, double fallback) {
  const Json* value = field(object, key);
  if (!value) return fallback;
  // Integers are accepted too, so a stored 1 reads as 1.0.
  if (!value->is_number()) wrongType(key, "a number");
  return value->get<double>();
}

// A stored local time; the epoch (as a local time) when missing or not a date.
PreciseDateTime timeOr(const Json& object, const char* key) {
  const Json* value = field(object, key);
  // Only a missing key or a text that does not parse gives the epoch; a value that is not a text
  // still throws TypeError.
  const auto parsed = value ? PreciseDateTime::fromIsoString(text(*value, key)) : std::nullopt;
  if (parsed) return parsed->toLocalTime();
  return PreciseDateTime::fromMicrosSinceEpoch(0, Qt::LocalTime);
}

}  // namespace

VoiceConsent VoiceConsent::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("voice consent is not an object"));
  VoiceConsent consent;
  consent.grantedAtIso = textOr(json, "grantedAtIso", QString());
  consent.uid = textOr(json, "uid", QString());
  // Without the key, the flag keeps the default of a fresh VoiceConsent.
  if (const Json* backup = field(json, "cloudBackup")) {
    if (!backup->is_boolean()) wrongType("cloudBackup", "a boolean");
    consent.cloudBackup = backup->get<bool>();
  }
  consent.textVersion = textOr(json, "textVersion", kTextVersion);
  return consent;
}

Json VoiceConsent::toJson() const {
  Json out = Json::object();
  out["grantedAtIso"] = toStd(grantedAtIso);
  out["uid"] = toStd(uid);
  out["cloudBackup"] = cloudBackup;
  out["textVersion"] = toStd(textVersion);
  return out;
}

QString VoiceProfile::encodeEmbedding(const std::vector<float>& values) {
  // Four bytes per value, left uninitialised because the loop fills them all: 192 values make 768
  // bytes and 1024 Base64 characters.
  QByteArray bytes(static_cast<qsizetype>(values.size() * sizeof(float)), Qt::Uninitialized);
  // The byte order is fixed, so the stored text reads the same on a machine of either endianness.
  for (size_t i = 0; i < values.size(); ++i) qToLittleEndian(values[i], bytes.data() + i * sizeof(float));
  return QString::fromLatin1(bytes.toBase64());
}

std::vector<float> VoiceProfile::decodeEmbedding(const QString& base64) {
  // Strict decoding: without the abort option Qt skips invalid characters, and a damaged text
  // would give wrong values instead of an error.
  const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    throw FormatError(QStringLiteral("an embedding is not Base64 text"));
  const QByteArray& bytes = *decoded;
  // The count comes from the decoded bytes alone; whether it matches the model is left to
  // ensureFits.
  std::vector<float> values(static_cast<size_t>(bytes.size()) / sizeof(float));
  for (size_t i = 0; i < values.size(); ++i) values[i] = qFromLittleEndian<float>(bytes.constData() + i * sizeof(float));
  return values;
}

VoiceProfile VoiceProfile::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("voice profile is not an object"));
  VoiceProfile profile;
  // The version is read and kept but selects no other way of reading.
  if (const Json* version = field(json, "version")) profile.version = integer(*version, "version");
  profile.profileId = text(required(json, "profileId"), "profileId");
  profile.modelId = text(required(json, "modelId"), "modelId");
  profile.dim = integer(required(json, "dim"), "dim");
  profile.embedding = decodeEmbedding(text(required(json, "embedding"), "embedding"));
  if (const Json* takes = field(json, "takeEmbeddings")) {
    if (!takes->is_array()) wrongType("takeEmbeddings", "a list");
    // Each entry must be a text; a null entry is not skipped but throws TypeError.
    for (const Json& take : *takes) profile.takeEmbeddings.push_back(decodeEmbedding(text(take, "takeEmbeddings")));
  }
  profile.verifyScore = numberOr(json, "verifyScore", 0.0);
  profile.suggestedThreshold = numberOr(json, "suggestedThreshold", kDefaultThreshold);
  profile.createdAt = timeOr(json, "createdAt");
  profile.enrollmentWavFile = textOr(json, "enrollmentWavFile", kDefaultWavFile);
  if (const Json* consent = field(json, "consent")) profile.consent = VoiceConsent::fromJson(*consent);
  return profile;
}

VoiceProfile VoiceProfile::fromJsonBytes(const QByteArray& utf8) {
  // The last argument turns parse exceptions off, so broken or empty input comes back as a
  // discarded value and is reported as FormatError.
  const Json json = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  if (json.is_discarded()) throw FormatError(QStringLiteral("voice profile is not JSON"));
  return fromJson(json);
}

void VoiceProfile::ensureFits(std::optional<qint64> modelDim) const {
  // The model's dimension outranks the stored one. A profile of 192 values is refused for a model
  // that gives 256, even if its own `dim` says 192; without a model the profile is checked against
  // itself.
  const qint64 expected = modelDim.value_or(dim);
  // A dimension of 0 or less fits nothing, so an empty embedding with `dim` 0 is refused as well.
  const auto fits = [expected](const std::vector<float>& v) { return expected > 0 && qint64(v.size()) == expected; };
  // The centroid is checked first and then the takes; the first misfit is kept, so the message
  // gives its size.
  const std::vector<float>* misfit = fits(embedding) ? nullptr : &embedding;
  for (const std::vector<float>& take : takeEmbeddings)
    if (!misfit && !fits(take)) misfit = &take;
  if (!misfit) return;
  throw FormatError(QStringLiteral("The voice profile does not fit the speaker model (%1 values where the model gives "
                                   "%2); record the voice profile again")
                        .arg(misfit->size())
                        .arg(expected));
}

Json VoiceProfile::toJson() const {
  // An ordered object keeps the keys in the order they are added here, which is the order they
  // have in the file.
  Json out = Json::object();
  out["version"] = version;
  out["profileId"] = toStd(profileId);
  out["modelId"] = toStd(modelId);
  out["dim"] = dim;
  out["embedding"] = toStd(encodeEmbedding(embedding));
  Json takes = Json::array();
  for (const auto& take : takeEmbeddings) takes.push_back(toStd(encodeEmbedding(take)));
  // Written even when there are no takes, as an empty list, which fromJson reads back as none.
  out["takeEmbeddings"] = std::move(takes);
  out["verifyScore"] = verifyScore;
  out["suggestedThreshold"] = suggestedThreshold;
  // Converted to local time before writing, matching timeOr, which returns local time as well.
  out["createdAt"] = toStd(createdAt.toLocalTime().toIsoString());
  out["enrollmentWavFile"] = toStd(enrollmentWavFile);
  out["consent"] = consent.toJson();
  return out;
}

QByteArray VoiceProfile::toJsonBytes() const { return QByteArray::fromStdString(toJson().dump()); }
