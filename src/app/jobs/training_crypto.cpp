/*
 * Seals the two files of a training sample so that the recipient's private key is needed to open
 * them. A random data key encrypts both files; a second key, derived from a one-time X25519
 * exchange through HKDF, encrypts the data key. What the recipient needs to reverse this, apart
 * from the private key and the sealed files, goes into the JSON envelope. OpenSSL is reached
 * through a table of function pointers that is filled on first use, and a failing step ends in a
 * StateError, so no partly sealed sample is returned.
 */
#include "jobs/training_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <QCryptographicHash>
#include <QLibrary>
#include <memory>
#include <mutex>

#include "base/errors/state_error.h"

namespace {

using namespace training_crypto;

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Declared ahead of its definition because crypto() already needs it.
[[noreturn]] void fail(const char* step);

// The cryptography library is loaded when a sample is first sealed, not with the module: most
// sessions never seal one, and the library would otherwise be mapped and relocated at every start.
// The headers give the types and constants; the calls go through these pointers.
struct Crypto {
// One list serves two expansions: the pointer members of this struct and their lookup in crypto().
// A new OpenSSL call needs just one more entry here.
#define DR_CRYPTO_FUNCTIONS(X)                                                                               \
  X(RAND_bytes) X(EVP_PKEY_new_raw_private_key) X(EVP_PKEY_new_raw_public_key) X(EVP_PKEY_get_raw_public_key) \
  X(EVP_PKEY_free) X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_free) X(EVP_PKEY_derive_init) X(EVP_PKEY_derive_set_peer) \
  X(EVP_PKEY_derive) X(EVP_KDF_fetch) X(EVP_KDF_free) X(EVP_KDF_CTX_new) X(EVP_KDF_CTX_free) X(EVP_KDF_derive)  \
  X(OSSL_PARAM_construct_utf8_string) X(OSSL_PARAM_construct_octet_string) X(OSSL_PARAM_construct_end)          \
  X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_ctrl) X(EVP_EncryptInit_ex)                     \
  X(EVP_EncryptUpdate) X(EVP_EncryptFinal_ex) X(EVP_aes_256_gcm)
#define DR_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  DR_CRYPTO_FUNCTIONS(DR_CRYPTO_POINTER)
#undef DR_CRYPTO_POINTER
};

const Crypto& crypto() {
  static Crypto functions;
  static bool loaded = false;
  static std::once_flag once;
  // The library stays loaded for the rest of the process: the handle is kept and never unloaded.
  static QLibrary* library = nullptr;
  // The load is tried once per process. A missing library, or a single unresolved function, leaves
  // `loaded` false. The failure is thrown outside the lambda on purpose: an exception leaving
  // call_once would not count as done and the load would run again, whereas now every later call
  // fails at once with the same error.
  std::call_once(once, [] {
    library = new QLibrary(QStringLiteral("crypto"), 3);
    if (!library->load()) return;
    bool complete = true;
#define DR_CRYPTO_RESOLVE(name)                                                 \
  functions.name = reinterpret_cast<decltype(&::name)>(library->resolve(#name)); \
  complete = complete && functions.name != nullptr;
    DR_CRYPTO_FUNCTIONS(DR_CRYPTO_RESOLVE)
#undef DR_CRYPTO_RESOLVE
    loaded = complete;
  });
  if (!loaded) fail("the cryptography library (libcrypto 3) could not be loaded");
  return functions;
}
#undef DR_CRYPTO_FUNCTIONS

// The deleters fetch the table again through crypto(). That cannot throw here, since a unique_ptr
// skips the deleter for null and a non-null object can only have come from a loaded table.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { crypto().EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { crypto().EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { crypto().EVP_CIPHER_CTX_free(p); }
};
struct KdfFree {
  void operator()(EVP_KDF* p) const { crypto().EVP_KDF_free(p); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* p) const { crypto().EVP_KDF_CTX_free(p); }
};

void fail(const char* step) { throw StateError(QStringLiteral("training encryption failed: %1").arg(QLatin1String(step))); }

auto uc(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
// The overload for a mutable array detaches it before handing out the pointer, so writing through
// it does not change another QByteArray that shares the data.
auto uc(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

QByteArray randomBytes(int n) {
  const Crypto& c = crypto();
  QByteArray out(n, '\0');
  if (c.RAND_bytes(uc(out), n) != 1) fail("random source");
  return out;
}

// Returns the shared secret and also fills `ephemeralPublic`, which the recipient needs to compute
// the same secret from its private key.
QByteArray x25519Shared(const QByteArray& ephemeralPrivate, const QByteArray& recipientPublic,
                        QByteArray& ephemeralPublic) {
  const Crypto& c = crypto();
  std::unique_ptr<EVP_PKEY, PkeyFree> own(
      c.EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, uc(ephemeralPrivate), kKeyBytes));
  std::unique_ptr<EVP_PKEY, PkeyFree> peer(
      c.EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, uc(recipientPublic), kKeyBytes));
  if (!own || !peer) fail("X25519 keys");
  ephemeralPublic = QByteArray(kKeyBytes, '\0');
  size_t publicLength = kKeyBytes;
  if (c.EVP_PKEY_get_raw_public_key(own.get(), uc(ephemeralPublic), &publicLength) != 1) fail("X25519 public key");

  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(c.EVP_PKEY_CTX_new(own.get(), nullptr));
  // Every failure of the derivation resets the secret to zeros, so the single test below catches
  // both a failed call and a result that is zero. No caller can receive an all-zero secret.
  QByteArray secret(kKeyBytes, '\0');
  size_t secretLength = kKeyBytes;
  // OpenSSL refuses a low-order peer itself; the secret is checked below all the same.
  if (!ctx || c.EVP_PKEY_derive_init(ctx.get()) != 1 || c.EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      c.EVP_PKEY_derive(ctx.get(), uc(secret), &secretLength) != 1 || secretLength != kKeyBytes)
    secret.fill('\0');
  if (secret.count('\0') == kKeyBytes) throw StateError(QStringLiteral("all-zero X25519 shared secret (low-order point)"));
  return secret;
}

// Stretches nothing but the given key material and `info`: no salt parameter is passed, which HKDF
// treats as an empty salt. Different `info` gives an unrelated key.
QByteArray hkdfSha256(const QByteArray& ikm, const QByteArray& info) {
  const Crypto& c = crypto();
  std::unique_ptr<EVP_KDF, KdfFree> kdf(c.EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) fail("HKDF");
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(c.EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) fail("HKDF");
  char digest[] = "SHA256";
  // OSSL_PARAM takes non-const pointers and does not copy what they point to, so these copies must
  // live until the derive call has returned.
  QByteArray key = ikm;
  QByteArray infoCopy = info;
  OSSL_PARAM params[] = {
      c.OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      c.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), static_cast<size_t>(key.size())),
      c.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), static_cast<size_t>(infoCopy.size())),
      c.OSSL_PARAM_construct_end(),
  };
  QByteArray out(kKeyBytes, '\0');
  if (c.EVP_KDF_derive(ctx.get(), uc(out), kKeyBytes, params) != 1) fail("HKDF");
  return out;
}

// Ciphertext followed by the tag.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& aad, const QByteArray& plain) {
  const Crypto& c = crypto();
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(c.EVP_CIPHER_CTX_new());
  // The order matters: the cipher is chosen first, then the nonce length is set, and only then are
  // key and nonce supplied, because the nonce is read with the length in force at that moment.
  if (!ctx || c.EVP_EncryptInit_ex(ctx.get(), c.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      c.EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, uc(key), uc(nonce)) != 1)
    fail("AES-GCM set-up");
  int written = 0;
  // A null output buffer tells OpenSSL that these bytes are authenticated but not encrypted; they
  // must go in before the plaintext.
  if (!aad.isEmpty() && c.EVP_EncryptUpdate(ctx.get(), nullptr, &written, uc(aad), static_cast<int>(aad.size())) != 1)
    fail("AES-GCM additional data");
  QByteArray out(plain.size() + kTagBytes, '\0');
  int total = 0;
  if (!plain.isEmpty()) {
    if (c.EVP_EncryptUpdate(ctx.get(), uc(out), &written, uc(plain), static_cast<int>(plain.size())) != 1)
      fail("AES-GCM");
    total = written;
  }
  // The tag exists only after the final step, so it is fetched afterwards and written right behind
  // the ciphertext. GCM adds no padding: 100 plain bytes give 116 sealed ones.
  if (c.EVP_EncryptFinal_ex(ctx.get(), uc(out) + total, &written) != 1) fail("AES-GCM final");
  total += written;
  if (c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, uc(out) + total) != 1) fail("AES-GCM tag");
  out.truncate(total + kTagBytes);
  return out;
}

std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

std::string sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Ties a sealed file to its sample and its role: for the id "abc" the audio gets
// "env1-aadabc:audio". Opening it as the metadata, or under another sample id, fails the tag
// check.
QByteArray fileAad(const QString& sampleId, const char* label) {
  return QByteArray(kAadPrefix) + sampleId.toUtf8() + ':' + label;
}

}  // namespace

QString trainingKeyId(const QByteArray& publicKey) {
  return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(8).toHex());
}

EncryptedTrainingSample encryptTrainingSample(const QByteArray& audio, const QByteArray& meta,
                                              const QString& sampleId, const QString& recipientPublicKeyBase64) {
  // Strict decoding: a stray character gives an error instead of being skipped, so a damaged key
  // is refused and not turned into other bytes.
  const auto decoded = QByteArray::fromBase64Encoding(recipientPublicKeyBase64.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kKeyBytes)
    throw StateError(QStringLiteral("recipient public key must be 32 raw bytes"));
  const QByteArray recipient = decoded.decoded;

  QByteArray ephemeralPublic;
  // The ephemeral private key exists only as the temporary argument of this call; it is neither
  // stored nor returned.
  const QByteArray shared = x25519Shared(randomBytes(kKeyBytes), recipient, ephemeralPublic);
  // The '\0' must be a char, which appends one zero byte; a string literal "\0" would append
  // nothing. The result is 12 + 1 + 32 + 32 = 77 bytes and binds the wrapping key to both public
  // keys.
  const QByteArray info = QByteArray(kWrapLabel) + '\0' + ephemeralPublic + recipient;
  const QByteArray kek = hkdfSha256(shared, info);

  const QByteArray dataKey = randomBytes(kKeyBytes);
  // Both files share the data key, and GCM breaks down when a nonce repeats under one key, so each
  // file needs its own.
  const QByteArray audioNonce = randomBytes(kNonceBytes);
  const QByteArray metaNonce = randomBytes(kNonceBytes);
  const QByteArray wrapNonce = randomBytes(kNonceBytes);

  EncryptedTrainingSample out;
  out.sealedAudio = aesGcmSeal(dataKey, audioNonce, fileAad(sampleId, "audio"), audio);
  out.sealedMeta = aesGcmSeal(dataKey, metaNonce, fileAad(sampleId, "meta"), meta);
  // The wrapped key is 48 bytes long: the 32 of the data key and the 16 of the tag.
  const QByteArray wrappedKey = aesGcmSeal(kek, wrapNonce, sampleId.toUtf8(), dataKey);

  // Size and hash describe the plaintext, so the recipient can check the file after opening it.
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
