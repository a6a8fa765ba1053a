// A QR code of some text, as a square grid of dark and light modules (libqrencode underneath).
// The text is encoded as its UTF-8 bytes in byte mode, in the smallest version that holds it at
// the asked error correction level; a text beyond ASCII is marked as UTF-8 (ECI 26) first. Used by the hosted form's QR image, its printable page and the
// patient QR card.
#pragma once

#include <QString>
#include <vector>

enum class QrLevel { L, M };

class QrMatrix {
 public:
  // Fails with ArgumentError for an empty text (a QR code of nothing leads nowhere) and for a
  // text too long for any version at this level.
  static QrMatrix encode(const QString& text, QrLevel level);

  // Modules per side, without the quiet zone.
  int size() const { return _size; }
  int version() const { return (_size - 17) / 4; }
  bool dark(int x, int y) const { return _dark[static_cast<size_t>(y) * _size + x]; }

  // The light margin every reader needs around the code, in modules.
  static constexpr int kQuietZone = 4;

 private:
  QrMatrix(int size, std::vector<bool> dark) : _size(size), _dark(std::move(dark)) {}

  int _size = 0;
  std::vector<bool> _dark;
};
