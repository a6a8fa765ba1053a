// The envelope of a training sample: both files are sealed with AES-256-GCM under one random data
// key; the data key is wrapped for a single recipient with X25519 (a fresh ephemeral key per
// sample), HKDF-SHA256 and AES-256-GCM. Only the holder of the recipient's private key can open a
// sample; this device keeps nothing that could.
//
// Sealed file: ciphertext followed by the 16-byte tag, no header; the nonces travel in the
// envelope. Additional data of a file: "env1-aad" + sample id + ":" + "audio" or "meta"; of the key
// wrap: the sample id. HKDF: empty salt, info = "env1-keywrap" || 0x00 || ephemeral public key ||
// recipient public key, 32 bytes out. The receiving side uses the same constants.
#pragma once

#include <QByteArray>
#include <QString>

#include "jobs/training_sample.h"

namespace training_crypto {
inline constexpr char kSuite[] = "Vaxo-X25519-HKDF-SHA256-A256GCM-v1";
inline constexpr char kWrapLabel[] = "env1-keywrap";  // 12 bytes
inline constexpr char kAadPrefix[] = "env1-aad";      // 8 bytes
}  // namespace training_crypto

// Seals the audio and the metadata of a sample for the recipient key (Base64 of its 32 raw
// bytes). Throws StateError "recipient public key must be 32 raw bytes" for any other key, and
// "all-zero X25519 shared secret (low-order point)" for a key of low order.
EncryptedTrainingSample encryptTrainingSample(const QByteArray& audio, const QByteArray& meta,
                                              const QString& sampleId, const QString& recipientPublicKeyBase64);

// 16 lower-case hexadecimal digits: the first 8 bytes of the SHA-256 of the public key.
QString trainingKeyId(const QByteArray& publicKey);
