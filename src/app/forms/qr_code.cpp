#include "forms/qr_code.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>

#include "base/errors/argument_error.h"

QrMatrix QrMatrix::encode(const QString& text, QrLevel level) {
  if (text.isEmpty()) throw ArgumentError(QStringLiteral("text"), QStringLiteral("A QR code needs some text"), text);
  const QByteArray bytes = text.toUtf8();
  errno = 0;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                        level == QrLevel::L ? QR_ECLEVEL_L : QR_ECLEVEL_M),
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
