#include "jobs/training_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <QCryptographicHash>
#include <memory>

#include "base/errors/state_error.h"

namespace {

using namespace training_crypto;

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct KdfFree {
  void operator()(EVP_KDF* p) const { EVP_KDF_free(p); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
};

[[noreturn]] void fail(const char* step) { throw StateError(QStringLiteral("training encryption failed: %1").arg(QLatin1String(step))); }

auto uc(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
auto uc(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

QByteArray randomBytes(int n) {
  QByteArray out(n, '\0');
  if (RAND_bytes(uc(out), n) != 1) fail("random source");
  return out;
}

QByteArray x25519Shared(const QByteArray& ephemeralPrivate, const QByteArray& recipientPublic,
                        QByteArray& ephemeralPublic) {
  std::unique_ptr<EVP_PKEY, PkeyFree> own(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, uc(ephemeralPrivate), kKeyBytes));
  std::unique_ptr<EVP_PKEY, PkeyFree> peer(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, uc(recipientPublic), kKeyBytes));
  if (!own || !peer) fail("X25519 keys");
  ephemeralPublic = QByteArray(kKeyBytes, '\0');
  size_t publicLength = kKeyBytes;
  if (EVP_PKEY_get_raw_public_key(own.get(), uc(ephemeralPublic), &publicLength) != 1) fail("X25519 public key");

  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  QByteArray secret(kKeyBytes, '\0');
  size_t secretLength = kKeyBytes;
  // OpenSSL refuses a low-order peer itself; the secret is checked below all the same.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), uc(secret), &secretLength) != 1 || secretLength != kKeyBytes)
    secret.fill('\0');
  if (secret.count('\0') == kKeyBytes) throw StateError(QStringLiteral("all-zero X25519 shared secret (low-order point)"));
  return secret;
}

QByteArray hkdfSha256(const QByteArray& ikm, const QByteArray& info) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) fail("HKDF");
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) fail("HKDF");
  char digest[] = "SHA256";
  QByteArray key = ikm;
  QByteArray infoCopy = info;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), static_cast<size_t>(key.size())),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), static_cast<size_t>(infoCopy.size())),
      OSSL_PARAM_construct_end(),
  };
  QByteArray out(kKeyBytes, '\0');
  if (EVP_KDF_derive(ctx.get(), uc(out), kKeyBytes, params) != 1) fail("HKDF");
  return out;
}

// Ciphertext followed by the tag.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& aad, const QByteArray& plain) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, uc(key), uc(nonce)) != 1)
    fail("AES-GCM set-up");
  int written = 0;
  if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &written, uc(aad), static_cast<int>(aad.size())) != 1)
    fail("AES-GCM additional data");
  QByteArray out(plain.size() + kTagBytes, '\0');
  int total = 0;
  if (!plain.isEmpty()) {
    if (EVP_EncryptUpdate(ctx.get(), uc(out), &written, uc(plain), static_cast<int>(plain.size())) != 1)
      fail("AES-GCM");
    total = written;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), uc(out) + total, &written) != 1) fail("AES-GCM final");
  total += written;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, uc(out) + total) != 1) fail("AES-GCM tag");
  out.truncate(total + kTagBytes);
  return out;
}

std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

std::string sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

QByteArray fileAad(const QString& sampleId, const char* label) {
  return QByteArray(kAadPrefix) + sampleId.toUtf8() + ':' + label;
}

}  // namespace

QString trainingKeyId(const QByteArray& publicKey) {
  return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(8).toHex());
}

EncryptedTrainingSample encryptTrainingSample(const QByteArray& audio, const QByteArray& meta,
                                              const QString& sampleId, const QString& recipientPublicKeyBase64) {
  const auto decoded = QByteArray::fromBase64Encoding(recipientPublicKeyBase64.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kKeyBytes)
    throw StateError(QStringLiteral("recipient public key must be 32 raw bytes"));
  const QByteArray recipient = decoded.decoded;

  QByteArray ephemeralPublic;
  const QByteArray shared = x25519Shared(randomBytes(kKeyBytes), recipient, ephemeralPublic);
  const QByteArray info = QByteArray(kWrapLabel) + '\0' + ephemeralPublic + recipient;
  const QByteArray kek = hkdfSha256(shared, info);

  const QByteArray dataKey = randomBytes(kKeyBytes);
  const QByteArray audioNonce = randomBytes(kNonceBytes);
  const QByteArray metaNonce = randomBytes(kNonceBytes);
  const QByteArray wrapNonce = randomBytes(kNonceBytes);

  EncryptedTrainingSample out;
  out.sealedAudio = aesGcmSeal(dataKey, audioNonce, fileAad(sampleId, "audio"), audio);
  out.sealedMeta = aesGcmSeal(dataKey, metaNonce, fileAad(sampleId, "meta"), meta);
  const QByteArray wrappedKey = aesGcmSeal(kek, wrapNonce, sampleId.toUtf8(), dataKey);

  auto fileEntry = [](const char* name, const QByteArray& nonce, const QByteArray& plain) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["name"] = name;
    entry["nonce"] = b64(nonce);
    entry["sizePlain"] = plain.size();
    entry["sha256Plain"] = sha256Hex(plain);
    return entry;
  };
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  files["audio"] = fileEntry("audio.wav.enc", audioNonce, audio);
  files["meta"] = fileEntry("meta.json.enc", metaNonce, meta);

  nlohmann::ordered_json& env = out.envelope;
  env = nlohmann::ordered_json::object();
  env["v"] = 1;
  env["suite"] = kSuite;
  env["keyId"] = trainingKeyId(recipient).toStdString();
  env["sampleId"] = sampleId.toStdString();
  env["ephPub"] = b64(ephemeralPublic);
  env["wrapNonce"] = b64(wrapNonce);
  env["wrappedKey"] = b64(wrappedKey);
  env["files"] = std::move(files);
  return out;
}
