// An unsigned ID token of a project for a user: the functions emulator decodes tokens without
// checking their signature, so tests call functions as that user with it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

inline QString unsignedIdToken(const QString& uid, const QString& projectId) {
  const auto base64Url = [](const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
  const QJsonObject payload{
      {QStringLiteral("iss"), QString(QStringLiteral("https://securetoken.google.com/") + projectId)},
      {QStringLiteral("aud"), projectId},
      {QStringLiteral("auth_time"), now},
      {QStringLiteral("user_id"), uid},
      {QStringLiteral("sub"), uid},
      {QStringLiteral("iat"), now},
      {QStringLiteral("exp"), now + 3600},
      {QStringLiteral("firebase"), QJsonObject{{QStringLiteral("identities"), QJsonObject()},
                                               {QStringLiteral("sign_in_provider"), QStringLiteral("password")}}}};
  return QString::fromLatin1(base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
                             base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.');
}
