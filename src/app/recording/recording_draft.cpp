#include "recording/recording_draft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/files/owner_only_file.h"

namespace {

QJsonValue draftOptionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

}  // namespace

namespace {

const char* const kKeys[] = {"asrModelId", "languageTag", "ownerUid", "patientName", "patientSsn",
                             "startedAt",  "transcript",  "updatedAt", "version"};

// The draft's object; `format` 0 for one of before drafts had a version (no "version", and no
// "ownerUid" without an owner).
QJsonObject objectOf(const RecordingDraft& d, int format) {
  QJsonObject o;
  o.insert(QStringLiteral("startedAt"), d.startedAt.toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("updatedAt"), d.updatedAt.toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("languageTag"), d.languageTag);
  o.insert(QStringLiteral("asrModelId"), draftOptionalText(d.asrModelId));
  o.insert(QStringLiteral("patientName"), d.patientName);
  o.insert(QStringLiteral("patientSsn"), d.patientSsn);
  o.insert(QStringLiteral("transcript"), d.transcript);
  if (format > 0) {
    o.insert(QStringLiteral("version"), format);
    o.insert(QStringLiteral("ownerUid"), draftOptionalText(d.ownerUid));
  } else if (d.ownerUid) {
    o.insert(QStringLiteral("ownerUid"), *d.ownerUid);
  }
  return o;
}

// The value of the member `key` as it stands in bytes that may not be JSON around it: the first
// `"key":` followed by a string, null or a number that reads as JSON by itself. None otherwise.
std::optional<QJsonValue> memberAsItStands(const QByteArray& bytes, const char* key) {
  const QByteArray name = QByteArray("\"") + key + "\"";
  for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
    qsizetype p = at + name.size();
    while (p < bytes.size() && (bytes[p] == ' ' || bytes[p] == '\t' || bytes[p] == '\n' || bytes[p] == '\r')) ++p;
    if (p >= bytes.size() || bytes[p] != ':') continue;
    ++p;
    while (p < bytes.size() && (bytes[p] == ' ' || bytes[p] == '\t' || bytes[p] == '\n' || bytes[p] == '\r')) ++p;
    qsizetype end = p;
    if (end < bytes.size() && bytes[end] == '"') {
      for (++end; end < bytes.size() && bytes[end] != '"'; ++end)
        if (bytes[end] == '\\') ++end;
      ++end;
    } else {
      while (end < bytes.size() && bytes[end] != ',' && bytes[end] != '}') ++end;
    }
    // A control character never stands inside a JSON string: a value holding one does not read.
    const QByteArray token = bytes.mid(p, end - p);
    if (std::any_of(token.cbegin(), token.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) continue;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + token + "]");
    if (doc.isArray() && doc.array().size() == 1) return doc.array().at(0);
  }
  return std::nullopt;
}

}  // namespace

QByteArray RecordingDraft::toJsonBytes() const {
  return QJsonDocument(objectOf(*this, kFormat)).toJson(QJsonDocument::Compact);
}

std::optional<RecordingDraft> RecordingDraft::fromJsonBytes(const QByteArray& bytes) {
  std::optional<Read> r = read(bytes);
  if (!r || !r->draft.startedAt.isValid()) return std::nullopt;
  return std::move(r->draft);
}

std::optional<RecordingDraft::Read> RecordingDraft::read(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  const bool json = error.error == QJsonParseError::NoError && doc.isObject();
  // Each member as the JSON reader gives it, or, where the bytes are not JSON, as it stands.
  std::optional<QJsonValue> members[std::size(kKeys)];
  bool any = false;
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    const QString key = QLatin1String(kKeys[i]);
    if (json) {
      if (doc.object().contains(key)) members[i] = doc.object().value(key);
    } else {
      members[i] = memberAsItStands(bytes, kKeys[i]);
    }
    any = any || members[i].has_value();
  }
  if (!any) return std::nullopt;
  const auto member = [&](const char* key) -> const std::optional<QJsonValue>& {
    for (size_t i = 0; i < std::size(kKeys); ++i)
      if (std::strcmp(kKeys[i], key) == 0) return members[i];
    Q_UNREACHABLE();
  };
  const auto text = [&](const char* key) { return member(key).value_or(QJsonValue()).toString(); };
  Read r;
  RecordingDraft& d = r.draft;
  d.startedAt = QDateTime::fromString(text("startedAt"), Qt::ISODateWithMs);
  d.updatedAt = QDateTime::fromString(text("updatedAt"), Qt::ISODateWithMs);
  d.languageTag = text("languageTag");
  if (member("asrModelId") && member("asrModelId")->isString()) d.asrModelId = text("asrModelId");
  d.patientName = text("patientName");
  d.patientSsn = text("patientSsn");
  d.transcript = text("transcript");
  const std::optional<QJsonValue>& version = member("version");
  const int format = version && version->isDouble() ? version->toInt() : 0;
  const std::optional<QJsonValue>& owner = member("ownerUid");
  if (owner && owner->isString() && !owner->toString().isEmpty()) d.ownerUid = owner->toString();
  if (json) {
    // Whole when the draft made of it writes back exactly these bytes (in its own form).
    QJsonObject keys = doc.object();
    for (const char* key : kKeys) keys.remove(QLatin1String(key));
    r.whole = keys.isEmpty() && (format == 0 || format == kFormat) &&
              QJsonDocument(objectOf(d, format)).toJson(QJsonDocument::Compact) == bytes;
  }
  // Nobody's only where it says so: null in a draft of this form, no member in a whole one of before.
  const bool nobodys = (owner && owner->isNull() && format == kFormat) || (!owner && r.whole && format == 0);
  if (!d.ownerUid && !nobodys) d.ownerUid = kOwnerUnreadable;
  if (!d.updatedAt.isValid()) d.updatedAt = d.startedAt;
  return r;
}

QString RecordingDraft::pathForAudio(const QString& wavPath) {
  const QFileInfo audio(wavPath);
  return audio.dir().filePath(audio.completeBaseName() + QStringLiteral(".draft"));
}

void RecordingDraft::writeFor(const QString& wavPath) const { owner_only_file::write(pathForAudio(wavPath), toJsonBytes()); }

std::optional<RecordingDraft> RecordingDraft::readFor(const QString& wavPath) {
  QFile file(pathForAudio(wavPath));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromJsonBytes(file.readAll());
}
