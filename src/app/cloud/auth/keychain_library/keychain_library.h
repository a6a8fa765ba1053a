// The operating system's credential store, in a library of its own beside the module
// (libapp_keychain.so): the module loads it when the store is first asked, so that a start maps
// neither it nor the keychain library it links. One entry point, shared by both sides.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace keychain_library {

enum class Operation { read = 0, write = 1, remove = 2 };

// What a finished job reports: its error (QKeychain::Error; 0 for none), the error's text
// (describing the store, never the secret) and, for a read, the secret.
struct Outcome {
  int error = 0;
  QString errorText;
  QByteArray secret;
};
using Finished = std::function<void(Outcome)>;

// Starts one job on the caller's thread; `finished` is called once, on that thread, when it ends
// (possibly inside the call). The job never falls back to a plain-text file.
using StartFunction = void (*)(Operation operation, const QString& service, const QString& key,
                               const QByteArray& secret, Finished finished);
inline constexpr const char* kLibraryFile = "libapp_keychain.so";
inline constexpr const char* kStartSymbol = "app_keychain_start";

}  // namespace keychain_library
