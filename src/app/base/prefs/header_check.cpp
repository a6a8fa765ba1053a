#include "base/prefs/header_check.h"

#include <algorithm>
#include <cstring>

namespace header_check {

namespace {

constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes

unsigned byteAt(const QByteArray& header, int at) { return static_cast<unsigned char>(header[at]); }

quint32 fourAt(const QByteArray& header, int at) {
  return byteAt(header, at) << 24 | byteAt(header, at + 1) << 16 | byteAt(header, at + 2) << 8 | byteAt(header, at + 3);
}

bool pageSizeSound(const QByteArray& header) {
  const unsigned size = byteAt(header, 16) << 8 | byteAt(header, 17);
  return size == 1 || (size >= 512 && (size & (size - 1)) == 0);
}

}  // namespace

bool sound(const QByteArray& header) {
  if (header.size() < 100) return false;
  if (std::memcmp(header.constData(), kMagic, 16) != 0 || !pageSizeSound(header)) return false;
  // Read and write versions (1 for a rollback journal, 2 for a log), no bytes reserved at a page's
  // end, the payload fractions the format fixes, schema format 4, UTF-8 texts.
  for (const int at : {18, 19})
    if (byteAt(header, at) != 1 && byteAt(header, at) != 2) return false;
  if (byteAt(header, 20) != 0 || byteAt(header, 21) != 64 || byteAt(header, 22) != 32 || byteAt(header, 23) != 32)
    return false;
  // A database with no table yet has neither a schema format nor an encoding (zero).
  const quint32 format = fourAt(header, 44);
  const quint32 encoding = fourAt(header, 56);
  if ((format != 4 && format != 0) || (encoding != 1 && encoding != 0)) return false;
  // Kept for expansion: zero.
  return std::all_of(header.constBegin() + 72, header.constBegin() + 92, [](char c) { return c == 0; });
}

void mend(QByteArray& database) {
  if (database.size() < 100) return;
  std::memcpy(database.data(), kMagic, 16);
  if (!pageSizeSound(database)) {
    database[16] = 0x10;  // 4096
    database[17] = 0x00;
  }
  for (const int at : {18, 19})
    if (byteAt(database, at) != 1 && byteAt(database, at) != 2) database[at] = 2;
  database[20] = 0;
  database[21] = 64;
  database[22] = 32;
  database[23] = 32;
  const char four[] = {0, 0, 0, 4};
  const char one[] = {0, 0, 0, 1};
  if (fourAt(database, 44) != 0) std::memcpy(database.data() + 44, four, 4);
  if (fourAt(database, 56) != 0) std::memcpy(database.data() + 56, one, 4);
  std::fill(database.begin() + 72, database.begin() + 92, 0);
}

}  // namespace header_check
