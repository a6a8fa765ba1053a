/*
 * Seals random audio and a small metadata object for a freshly made key pair, lays the three
 * resulting parts in a folder and has a Python script open them, so the format is checked by
 * something other than the code that sealed it. The opened bytes must equal the originals, and the
 * private key of a second pair must fail on the same folder. A separate table of unusable
 * recipient keys must end in a StateError with the exact message.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "base/errors/state_error.h"
#include "jobs/training_crypto.h"
#include "training_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace training_crypto_test {

using namespace training_test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  // Closing at the end of the scope flushes the bytes, so the script that reads the file next
  // finds it whole. A failed ASSERT leaves this helper alone; the calling test goes on.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The recipient opens what this side sealed, with an implementation of its own.
TEST(TrainingCrypto, EnvelopeOpensWithAnIndependentImplementation) {
  const RecipientKeys keys = makeRecipientKeys();
  QByteArray audio(100'001, '\0');
  for (char& c : audio) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  const QByteArray meta = QByteArray(R"({"schema":"x","name":"Åsa"})");
  const QString sampleId = QStringLiteral("0b8e4f1c-7d2a-4c3e-9f00-123456789abc");

  const EncryptedTrainingSample sealed = encryptTrainingSample(audio, meta, sampleId, QString::fromLatin1(keys.publicKey.toBase64()));
  // Both sealed parts grow by exactly 16 bytes: 100'001 to 100'017 for the audio, 28 to 44 for the
  // metadata, where the Å takes two bytes in UTF-8.
  EXPECT_EQ(sealed.sealedAudio.size(), audio.size() + 16);
  EXPECT_EQ(sealed.sealedMeta.size(), meta.size() + 16);
  EXPECT_EQ(sealed.envelope["keyId"], trainingKeyId(keys.publicKey).toStdString());
  EXPECT_EQ(trainingKeyId(keys.publicKey).size(), 16);

  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("envelope.json")), QByteArray::fromStdString(sealed.envelope.dump()));
  writeFile(dir.filePath(QStringLiteral("audio.wav.enc")), sealed.sealedAudio);
  writeFile(dir.filePath(QStringLiteral("meta.json.enc")), sealed.sealedMeta);
  const QString out = dir.filePath(QStringLiteral("open"));
  ASSERT_EQ(openWithPython(keys.privateKey, dir.path(), out), QString());
  EXPECT_EQ(readFile(QDir(out).filePath(QStringLiteral("audio.wav"))), audio);
  EXPECT_EQ(readFile(QDir(out).filePath(QStringLiteral("meta.json"))), meta);

  // Another recipient cannot open it.
  EXPECT_NE(openWithPython(makeRecipientKeys().privateKey, dir.path(), dir.filePath(QStringLiteral("other"))), QString());
}

TEST(TrainingCrypto, RefusesKeysThatAreNotUsableX25519PublicKeys) {
  const struct {
    QString keyBase64;
    const char* message;
  } rows[] = {
      {QString(), "recipient public key must be 32 raw bytes"},
      {QString::fromLatin1(QByteArray(31, '\x05').toBase64()), "recipient public key must be 32 raw bytes"},
      {QStringLiteral("not base64 at all!"), "recipient public key must be 32 raw bytes"},
      {QString::fromLatin1(QByteArray(32, '\0').toBase64()), "all-zero X25519 shared secret (low-order point)"},
  };
  for (const auto& row : rows) {
    try {
      // Has to throw: reaching the next line is itself the failure, and an exception of another
      // type passes the catch below and fails the test as well.
      encryptTrainingSample("audio", "meta", QStringLiteral("id"), row.keyBase64);
      ADD_FAILURE() << "no failure for " << row.keyBase64.toStdString();
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), QString::fromLatin1(row.message));
    }
  }
}

}  // namespace training_crypto_test
