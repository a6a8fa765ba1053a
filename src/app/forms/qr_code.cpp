#include "forms/qr_code.h"

#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/errors/argument_error.h"

namespace {
constexpr unsigned int kUtf8Eci = 26;
}  // namespace

QrMatrix QrMatrix::encode(const QString& text, QrLevel level) {
  if (text.isEmpty()) throw ArgumentError(QStringLiteral("text"), QStringLiteral("A QR code needs some text"), text);
  const QByteArray bytes = text.toUtf8();
  const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  errno = 0;
  const std::unique_ptr<QRinput, decltype(&QRinput_free)> input(
      QRinput_new2(0, level == QrLevel::L ? QR_ECLEVEL_L : QR_ECLEVEL_M), &QRinput_free);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  // Without the UTF-8 designator (ECI 26) a reader takes bytes beyond ASCII for another character set.
  const bool filled = input && (ascii || QRinput_appendECIheader(input.get(), kUtf8Eci) == 0) &&
                      QRinput_append(input.get(), QR_MODE_8, static_cast<int>(bytes.size()), data) == 0;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(filled ? QRcode_encodeInput(input.get()) : nullptr,
                                                            &QRcode_free);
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
