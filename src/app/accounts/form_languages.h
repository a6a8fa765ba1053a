// The fixed languages of the health forms and the five identity questions every form starts with.
// Every walk over the languages follows FormLanguages::codes(): "sv", "en", "uk", "ar".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"

namespace FormLanguages {

// "sv", "en", "uk", "ar".
const QStringList& codes();
// Each code's name in its own language, in the order of codes().
const OrderedMap<QString>& nativeNames();
// A code's name in its own language; the code itself for a language not listed.
QString nativeName(const QString& code);

// The codes, in fixed order, whose flag is true and which differ from `except`. A missing code
// counts as disabled.
QStringList enabledCodes(const OrderedMap<bool>& enabled, const std::optional<QString>& except = std::nullopt);
// The first of enabledCodes(), or nothing.
std::optional<QString> firstEnabledCode(const OrderedMap<bool>& enabled,
                                        const std::optional<QString>& except = std::nullopt);
// The code itself when it is enabled or when no language is; else the first enabled code.
QString effectiveCode(const OrderedMap<bool>& enabled, const QString& code);

}  // namespace FormLanguages

namespace FormCore {

// "firstname", "lastname", "personalId", "email", "phone".
const QStringList& keys();
bool isCore(const QString& key);
// Language code → core key → the default label in that language.
const OrderedMap<OrderedMap<QString>>& defaultLabels();
// A one-line text question with the default label (the key itself when the language or key has
// none); the names and the personal id are required; "email" has the input type "email", the others
// "text".
HealthQuestion defaultQuestionForLang(const QString& key, const QString& lang);

}  // namespace FormCore

// The core questions present in `questions`, in FormCore order (of several with one key the last),
// then the other questions in their order.
std::vector<HealthQuestion> withCoreFirst(const std::vector<HealthQuestion>& questions);
