/*
 * Holds the fixed tables of form languages and core questions, and the lookups built on them.
 * Language choice filters the fixed code list through a form's flags, so that list's order, not
 * the order of the flags, decides which language wins. Lookups that miss fall back to the code or
 * key itself instead of failing, so callers get a usable text back. Question reordering uses the
 * same core key list, which fixes the order in which the identity questions come out.
 */
#include "accounts/form_languages.h"

namespace FormLanguages {

const QStringList& codes() {
  static const QStringList list{QStringLiteral("sv"), QStringLiteral("en"), QStringLiteral("uk"),
                                QStringLiteral("ar")};
  return list;
}

const OrderedMap<QString>& nativeNames() {
  static const OrderedMap<QString> names{
      {QStringLiteral("sv"), QStringLiteral("Svenska")},
      {QStringLiteral("en"), QStringLiteral("English")},
      {QStringLiteral("uk"), QStringLiteral("Українська")},
      {QStringLiteral("ar"), QStringLiteral("العربية")},
  };
  return names;
}

QString nativeName(const QString& code) {
  const QString* name = nativeNames().find(code);
  return name ? *name : code;
}

QStringList enabledCodes(const OrderedMap<bool>& enabled, const std::optional<QString>& except) {
  QStringList out;
  for (const QString& code : codes()) {
    const bool* on = enabled.find(code);
    // An empty `except` compares unequal to every code, so leaving it out excludes nothing.
    if (on && *on && code != except) out << code;
  }
  return out;
}

std::optional<QString> firstEnabledCode(const OrderedMap<bool>& enabled, const std::optional<QString>& except) {
  const QStringList list = enabledCodes(enabled, except);
  if (list.isEmpty()) return std::nullopt;
  return list.first();
}

QString effectiveCode(const OrderedMap<bool>& enabled, const QString& code) {
  const bool* on = enabled.find(code);
  if (on && *on) return code;
  // With "sv" off and "en" and "ar" on, asking for "sv" gives "en". With no listed language on,
  // "sv" comes back although it is disabled, so a caller must not take the result as proof that
  // the language is enabled.
  return firstEnabledCode(enabled).value_or(code);
}

}  // namespace FormLanguages

namespace FormCore {

const QStringList& keys() {
  static const QStringList list{QStringLiteral("firstname"), QStringLiteral("lastname"),
                                QStringLiteral("personalId"), QStringLiteral("email"), QStringLiteral("phone")};
  return list;
}

bool isCore(const QString& key) { return keys().contains(key); }

// The Swedish e-mail label has a non-breaking hyphen; the Ukrainian first-name label a right single
// quotation mark as its apostrophe.
const OrderedMap<OrderedMap<QString>>& defaultLabels() {
  static const OrderedMap<OrderedMap<QString>> labels{
      {QStringLiteral("sv"),
       {{QStringLiteral("firstname"), QStringLiteral("Förnamn")},
        {QStringLiteral("lastname"), QStringLiteral("Efternamn")},
        {QStringLiteral("personalId"), QStringLiteral("Personnummer")},
        {QStringLiteral("email"), QStringLiteral("E\u2011postadress")},
        {QStringLiteral("phone"), QStringLiteral("Telefonnummer")}}},
      {QStringLiteral("en"),
       {{QStringLiteral("firstname"), QStringLiteral("First name")},
        {QStringLiteral("lastname"), QStringLiteral("Last name")},
        {QStringLiteral("personalId"), QStringLiteral("Personal identity number")},
        {QStringLiteral("email"), QStringLiteral("Email address")},
        {QStringLiteral("phone"), QStringLiteral("Telephone number")}}},
      {QStringLiteral("uk"),
       {{QStringLiteral("firstname"), QStringLiteral("Ім\u2019я")},
        {QStringLiteral("lastname"), QStringLiteral("Прізвище")},
        {QStringLiteral("personalId"), QStringLiteral("Ідентифікаційний номер")},
        {QStringLiteral("email"), QStringLiteral("Електронна адреса")},
        {QStringLiteral("phone"), QStringLiteral("Телефон")}}},
      {QStringLiteral("ar"),
       {{QStringLiteral("firstname"), QStringLiteral("الاسم الأول")},
        {QStringLiteral("lastname"), QStringLiteral("اسم العائلة")},
        {QStringLiteral("personalId"), QStringLiteral("رقم الهوية الشخصية")},
        {QStringLiteral("email"), QStringLiteral("البريد الإلكتروني")},
        {QStringLiteral("phone"), QStringLiteral("رقم الهاتف")}}},
  };
  return labels;
}

HealthQuestion defaultQuestionForLang(const QString& key, const QString& lang) {
  HealthQuestion q;
  q.key = key;
  q.type = HFQType::string;
  const OrderedMap<QString>* labels = defaultLabels().find(lang);
  // Either lookup can miss: an unknown language leaves `labels` null, which must be tested before
  // the key is looked up in it.
  const QString* label = labels ? labels->find(key) : nullptr;
  q.label = label ? *label : key;
  q.required = key == QLatin1String("firstname") || key == QLatin1String("lastname") ||
               key == QLatin1String("personalId");
  q.inputType = key == QLatin1String("email") ? QStringLiteral("email") : QStringLiteral("text");
  return q;
}

}  // namespace FormCore

std::vector<HealthQuestion> withCoreFirst(const std::vector<HealthQuestion>& questions) {
  std::vector<HealthQuestion> out;
  out.reserve(questions.size());
  for (const QString& key : FormCore::keys()) {
    const HealthQuestion* last = nullptr;
    // The scan has no early exit, so a later question with the same key replaces the earlier find.
    // The keys email, x, firstname (A), firstname (B) come out as firstname (B), email, x.
    for (const HealthQuestion& q : questions)
      if (q.key == key) last = &q;
    if (last) out.push_back(*last);
  }
  // Repeated keys among the other questions are all kept. A missing core question is not added
  // here; HealthFormTemplate::ensureCoreQuestions does that.
  for (const HealthQuestion& q : questions)
    if (!FormCore::isCore(q.key)) out.push_back(q);
  return out;
}
