// Shared pieces of the training-capture tests: WAV fixtures and segment builders.
#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "recording/pcm_audio_format_repo.h"
#include "recording/transcript_turn.h"
#include "support/test_paths.h"

namespace training_test {

// A WAV of `ms` milliseconds whose every sample byte is 0x11 (never silence).
inline QByteArray loudWav(qint64 ms) { return PcmAudioFormatRepo::wavFromPcmBytes(QByteArray(ms * 32, '\x11')); }

inline TranscriptTurn seg(double start, double end, const char* text, int speaker = 0) {
  return TranscriptTurn{speaker, QString::fromUtf8(text), start, end};
}

// Whether the data byte at `ms` still holds sound (the data starts after the 44-byte header).
inline bool soundAt(const QByteArray& wav, qint64 ms) { return wav.at(44 + ms * 32) != 0; }

// A recipient key pair made for the test: raw private and public bytes.
struct RecipientKeys {
  QByteArray privateKey;
  QByteArray publicKey;
};
inline RecipientKeys makeRecipientKeys() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  RecipientKeys keys{QByteArray(32, '\0'), QByteArray(32, '\0')};
  size_t length = 32;
  EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char*>(keys.privateKey.data()), &length);
  length = 32;
  EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(keys.publicKey.data()), &length);
  EVP_PKEY_free(key);
  return keys;
}

// Opens a sealed sample folder with the independent implementation (python3-cryptography from
// Debian, so Debian's interpreter where it is there) into `outDir`; gives its error output, empty
// on success.
inline QString openWithPython(const QByteArray& privateKey, const QString& sampleDir, const QString& outDir) {
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
  QProcess process;
  process.start(python, {QStringLiteral(DR_SOURCE_DIR "/tests/jobs/training_envelope_open.py"),
                         QString::fromLatin1(privateKey.toHex()), sampleDir, outDir});
  if (!process.waitForFinished(60'000)) return QStringLiteral("python3 did not finish");
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return QStringLiteral("exit %1: ").arg(process.exitCode()) + QString::fromUtf8(process.readAllStandardError());
  return {};
}

}  // namespace training_test
