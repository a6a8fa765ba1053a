// Upper- and lower-casing with full Unicode case mapping, independent of the user's locale: a
// character may map to several ("ß" upper-cases to "SS", "İ" lower-cases to "i̇"), so a mapped text
// can be longer than the original. Never take offsets from a mapped copy.
#pragma once

#include <QString>
#include <QStringView>

namespace unicode_case {

QString toLower(QStringView text);
QString toUpper(QStringView text);

}  // namespace unicode_case
