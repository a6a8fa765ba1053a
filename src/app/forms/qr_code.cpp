#include "forms/qr_code.h"

#include <qrencode.h>

#include <QLibrary>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "base/errors/argument_error.h"
#include "base/errors/state_error.h"

namespace {
constexpr unsigned int kUtf8Eci = 26;

// The QR library is loaded when a code is first made, not with the module: the first screen never
// shows one. The header gives the types and constants; the calls go through these pointers.
struct QrLibrary {
#define DR_QR_FUNCTIONS(X) \
  X(QRinput_new2) X(QRinput_free) X(QRinput_appendECIheader) X(QRinput_append) X(QRcode_encodeInput) X(QRcode_free)
#define DR_QR_POINTER(name) decltype(&::name) name = nullptr;
  DR_QR_FUNCTIONS(DR_QR_POINTER)
#undef DR_QR_POINTER
};

const QrLibrary& qrLibrary() {
  static QrLibrary functions;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept for the rest of the process (never unloaded), and reachable from here.
    static QLibrary* library = nullptr;
    library = new QLibrary(QStringLiteral("qrencode"), 4);
    bool complete = true;
#define DR_QR_RESOLVE(name)                                                     \
  functions.name = reinterpret_cast<decltype(&::name)>(library->resolve(#name)); \
  complete = complete && functions.name != nullptr;
    DR_QR_FUNCTIONS(DR_QR_RESOLVE)
#undef DR_QR_RESOLVE
    loaded = complete;
  });
  if (!loaded) throw StateError(QStringLiteral("the QR code library (libqrencode 4) could not be loaded"));
  return functions;
}
#undef DR_QR_FUNCTIONS

}  // namespace

QrMatrix QrMatrix::encode(const QString& text, QrLevel level) {
  if (text.isEmpty()) throw ArgumentError(QStringLiteral("text"), QStringLiteral("A QR code needs some text"), text);
  const QByteArray bytes = text.toUtf8();
  const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const QrLibrary& qr = qrLibrary();
  errno = 0;
  const std::unique_ptr<QRinput, decltype(&QRinput_free)> input(
      qr.QRinput_new2(0, level == QrLevel::L ? QR_ECLEVEL_L : QR_ECLEVEL_M), qr.QRinput_free);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  // Without the UTF-8 designator (ECI 26) a reader takes bytes beyond ASCII for another character set.
  const bool filled = input && (ascii || qr.QRinput_appendECIheader(input.get(), kUtf8Eci) == 0) &&
                      qr.QRinput_append(input.get(), QR_MODE_8, static_cast<int>(bytes.size()), data) == 0;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(filled ? qr.QRcode_encodeInput(input.get()) : nullptr,
                                                            qr.QRcode_free);
  if (!code) {
    const bool tooLong = errno == ERANGE;
    throw ArgumentError(QStringLiteral("text"),
                        tooLong ? QStringLiteral("Too long for a QR code (%1 bytes)").arg(bytes.size())
                                : QStringLiteral("The QR encoder refused it"),
                        tooLong ? QString() : text);
  }
  const int size = code->width;
  std::vector<bool> dark(static_cast<size_t>(size) * size);
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = (code->data[i] & 1) != 0;
  return QrMatrix(size, std::move(dark));
}
