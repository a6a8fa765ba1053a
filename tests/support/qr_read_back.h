// QR codes and printed pages read back as a reader would: decoded with zbarimg, PDF pages read
// with poppler's pdfinfo, pdftotext and pdftoppm, and the code's grid measured on the picture
// (module count, light margin, error correction level from the format bits).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

namespace qr_read_back {

struct Run {
  int exitCode = -1;
  QString out;
};

inline Run run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  const bool finished = process.waitForFinished(60000);
  EXPECT_TRUE(finished) << program.toStdString();
  return Run{finished ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput())};
}

// Files in one temporary folder.
class Folder {
 public:
  QString write(const QString& name, const QByteArray& bytes) const {
    const QString path = _dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QString path(const QString& name) const { return _dir.filePath(name); }

 private:
  QTemporaryDir _dir;
};

// The text of the one QR code zbarimg finds in an image file; none when it finds none.
inline std::optional<QString> decode(const QString& imagePath) {
  // Raw bytes (no guess at their character set): the code holds UTF-8.
  const Run r = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), imagePath});
  if (r.exitCode != 0) return std::nullopt;
  QString text = r.out;
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

// The text as a reader shows it: zbarimg takes the character set the code declares, and guesses
// one when it declares none.
inline std::optional<QString> decodeAsReaderShowsIt(const QString& imagePath) {
  const Run r = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), imagePath});
  if (r.exitCode != 0) return std::nullopt;
  QString text = r.out;
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

inline std::optional<QString> decode(const QImage& image, const Folder& folder) {
  const QString path = folder.path(QStringLiteral("decode.png"));
  EXPECT_TRUE(image.save(path));
  return decode(path);
}

// The first page of a PDF file rendered at `dpi`.
inline QImage renderPage(const QString& pdfPath, const Folder& folder, int dpi) {
  const QString stem = folder.path(QStringLiteral("page"));
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
                                   QStringLiteral("-singlefile"), QStringLiteral("-png"), pdfPath, stem});
  return QImage(stem + QStringLiteral(".png"));
}

inline QString pdfInfo(const QString& pdfPath) { return run(QStringLiteral("pdfinfo"), {pdfPath}).out; }
inline int pdfPages(const QString& pdfPath) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfInfo(pdfPath));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}
inline QString pdfText(const QString& pdfPath) {
  return run(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")}).out.simplified();
}

inline bool isDark(QRgb pixel) { return qGray(pixel) < 128; }

// The box of the dark pixels within `area` (all of the image when empty).
inline QRect darkBox(const QImage& image, QRect area = {}) {
  if (area.isEmpty()) area = image.rect();
  int left = area.right() + 1, top = area.bottom() + 1, right = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (isDark(image.pixel(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

enum class Level { L, M, Q, H, Unreadable };

// A code's grid measured on its picture: `box` holds exactly the code's dark modules.
struct MeasuredCode {
  int modules = 0;
  double unit = 0;  // pixels per module
  Level level = Level::Unreadable;
};

inline MeasuredCode measure(const QImage& image, const QRect& box) {
  MeasuredCode m;
  // The top-left finder pattern is seven modules wide, dark from the box's corner.
  const int row = box.top() + 1;
  int run = 0;
  while (box.left() + run <= box.right() && isDark(image.pixel(box.left() + run, row))) ++run;
  if (run == 0) return m;
  m.modules = static_cast<int>(std::lround(box.width() / (run / 7.0)));
  m.unit = double(box.width()) / m.modules;
  const auto dark = [&](int column, int line) {
    return isDark(image.pixel(static_cast<int>(box.left() + (column + 0.5) * m.unit),
                              static_cast<int>(box.top() + (line + 0.5) * m.unit)));
  };
  // The first copy of the 15 format bits beside the top-left finder, unmasked.
  int bits = 0;
  const auto put = [&](int i, bool on) { bits |= (on ? 1 : 0) << i; };
  for (int i = 0; i <= 5; ++i) put(i, dark(8, i));
  put(6, dark(8, 7));
  put(7, dark(8, 8));
  put(8, dark(7, 8));
  for (int i = 9; i < 15; ++i) put(i, dark(14 - i, 8));
  bits ^= 0x5412;
  static const Level levels[] = {Level::M, Level::L, Level::H, Level::Q};
  m.level = levels[(bits >> 13) & 3];
  return m;
}

}  // namespace qr_read_back
