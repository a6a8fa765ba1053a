/*
 * Turns language and region codes into canonical form through two fixed tables of deprecated
 * codes. Each table becomes a hash on the first call that needs it and is only read afterwards.
 * The functions that take a QLocale extract its code through Qt and pass it through the same
 * tables, so codes from either source can be compared as plain text.
 */
#include "ui/l10n/language_codes.h"

#include <QHash>
#include <utility>

namespace l10n {
namespace {

using CodePair = std::pair<const char*, const char*>;

// Deprecated language subtags with a preferred value (IANA language subtag registry, file date
// 2025-08-25).
constexpr CodePair kDeprecatedLanguages[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"aam", "aas"},
    {"adp", "dz"}, {"ajp", "apc"}, {"ajt", "aeb"}, {"asd", "snz"}, {"aue", "ktz"}, {"ayx", "nun"},
    {"bgm", "bcg"}, {"bic", "bir"}, {"bjd", "drl"}, {"blg", "iba"}, {"ccq", "rki"}, {"cjr", "mom"},
    {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"dek", "sqm"}, {"dit", "dif"},
    {"drh", "khk"}, {"drr", "kzk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"},
    {"gli", "kzk"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"},
    {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"}, {"kgm", "plu"}, {"koj", "kwv"}, {"krm", "bmf"},
    {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"}, {"kxl", "kru"}, {"kzj", "dtp"},
    {"kzt", "dtp"}, {"lak", "ksp"}, {"lii", "raq"}, {"llo", "ngt"}, {"lmm", "rmx"}, {"meg", "cir"},
    {"mst", "mry"}, {"mwj", "vaj"}, {"myd", "aog"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"},
    {"nns", "nbr"}, {"nnx", "ngv"}, {"nom", "cbr"}, {"nte", "eko"}, {"nts", "pij"}, {"nxu", "bpp"},
    {"oun", "vaj"}, {"pat", "kxr"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmk", "crr"}, {"pmu", "phr"},
    {"ppa", "bfy"}, {"ppr", "lcq"}, {"prp", "gu"}, {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"},
    {"skk", "oyb"}, {"smd", "kmb"}, {"snb", "iba"}, {"szd", "umi"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thw", "ola"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmk", "tdg"},
    {"tmp", "tyj"}, {"tne", "kak"}, {"tnf", "prs"}, {"tpw", "tpn"}, {"tsf", "taj"}, {"uok", "ema"},
    {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"}, {"xrq", "dmw"}, {"xss", "zko"}, {"ybd", "rki"},
    {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"}, {"zir", "scv"}, {"zkb", "kjh"},
};

// Deprecated region subtags with a preferred value (same registry).
constexpr CodePair kDeprecatedRegions[] = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// Taking the array by reference lets the compiler deduce its length, so a pair added to a table
// needs no count to be updated.
template <size_t N>
const QHash<QString, QString>* buildTable(const CodePair (&pairs)[N]) {
  auto* table = new QHash<QString, QString>();  // never destroyed: used until the process ends
  for (const auto& [from, to] : pairs) {
    table->insert(QString::fromLatin1(from), QString::fromLatin1(to));
  }
  return table;
}

}  // namespace

QString canonicalLanguageCode(const QString& code) {
  // A local static is initialised once even when several threads arrive together, and the hash is
  // not changed after that, so lookups need no lock.
  static const auto* table = buildTable(kDeprecatedLanguages);
  // The code is its own default: "iw" gives "he", while "sv" is not a key and comes back as it is.
  // Keys are lower case, so "IW" is not matched and callers lower-case free text first. One lookup
  // is enough because no replacement in the table is itself a key.
  return table->value(code, code);
}

QString canonicalCountryCode(const QString& code) {
  // Keys here are upper case: "ZR" gives "CD", but "zr" stays "zr".
  static const auto* table = buildTable(kDeprecatedRegions);
  return table->value(code, code);
}

QString languageCodeOf(const QLocale& locale) {
  // The C locale names no human language, so it is answered before Qt is asked for a code.
  if (locale.language() == QLocale::C) return QStringLiteral("en");
  return canonicalLanguageCode(QLocale::languageToCode(locale.language()));
}

QString countryCodeOf(const QLocale& locale) {
  // The empty text makes languageCountryTag leave out the country and its hyphen.
  if (locale.territory() == QLocale::AnyTerritory) return {};
  return canonicalCountryCode(QLocale::territoryToCode(locale.territory()));
}

}  // namespace l10n
