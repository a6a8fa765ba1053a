#include "recording/recording_draft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/files/owner_only_file.h"

namespace {

QJsonValue draftOptionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

}  // namespace

QByteArray RecordingDraft::toJsonBytes() const {
  QJsonObject o;
  o.insert(QStringLiteral("startedAt"), startedAt.toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("updatedAt"), updatedAt.toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("languageTag"), languageTag);
  o.insert(QStringLiteral("asrModelId"), draftOptionalText(asrModelId));
  o.insert(QStringLiteral("patientName"), patientName);
  o.insert(QStringLiteral("patientSsn"), patientSsn);
  o.insert(QStringLiteral("transcript"), transcript);
  if (ownerUid) o.insert(QStringLiteral("ownerUid"), *ownerUid);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<RecordingDraft> RecordingDraft::fromJsonBytes(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
  RecordingDraft d;
  d.startedAt = QDateTime::fromString(text("startedAt"), Qt::ISODateWithMs);
  d.updatedAt = QDateTime::fromString(text("updatedAt"), Qt::ISODateWithMs);
  d.languageTag = text("languageTag");
  if (o.value(QLatin1String("asrModelId")).isString()) d.asrModelId = text("asrModelId");
  d.patientName = text("patientName");
  d.patientSsn = text("patientSsn");
  d.transcript = text("transcript");
  if (o.value(QLatin1String("ownerUid")).isString() && !text("ownerUid").isEmpty()) d.ownerUid = text("ownerUid");
  if (!d.startedAt.isValid()) return std::nullopt;
  if (!d.updatedAt.isValid()) d.updatedAt = d.startedAt;
  return d;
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
