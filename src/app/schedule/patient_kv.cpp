#include "schedule/patient_kv.h"

#include <QHash>
#include <initializer_list>

#include "base/text/ecma_text.h"
#include "base/text/text_fmt.h"
#include "odontogram/unicode_case.h"
#include "schedule/record_values.h"

namespace {

QString lower(const QString& text) { return unicode_case::toLower(text); }

// The answers under lower-cased keys; of two keys that lower-case alike the later one wins.
QHash<QString, DocValue> lowerCasedAnswers(const DocMap& answers) {
  QHash<QString, DocValue> out;
  for (const auto& [key, value] : answers) out.insert(lower(key), value);
  return out;
}

// The first candidate whose value is text (trimmed, even when that leaves it empty), a number or
// a boolean (its text form); missing values, nulls, lists and maps go on to the next candidate.
QString pick(const QHash<QString, DocValue>& answers, std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    const auto it = answers.constFind(lower(QString::fromLatin1(candidate)));
    if (it == answers.constEnd()) continue;
    if (it->isString()) return ecma::trimmed(it->toString());
    if (it->isNumber() || it->isBool()) return record_values::textOf(*it);
  }
  return QString();
}

// An answer as searchable text: text as it is, numbers and booleans written out, others empty.
QString searchableAnswer(const DocValue& value) {
  if (value.isString() || value.isNumber() || value.isBool()) return record_values::textOf(value);
  return QString();
}

}  // namespace

PatientKv PatientKv::fromFirestore(const DocMap& data, const QString& id) {
  PatientKv p;
  p.id = id;
  const DocValue* declaration = data.find(QStringLiteral("healthDeclaration"));
  if (declaration && declaration->isMap()) {
    const DocValue* answers = declaration->toMap().find(QStringLiteral("answers"));
    if (answers && answers->isMap()) p.answers = answers->toMap();
  }
  const QHash<QString, DocValue> keyed = lowerCasedAnswers(p.answers);
  QString fullName = pick(keyed, {"fullName", "full_name"});
  p.firstName = pick(keyed, {"firstname", "first_name", "first"});
  p.lastName = pick(keyed, {"lastname", "last_name", "surname"});
  p.personalId = pick(keyed, {"personalId", "personal_id", "ssn", "social_security_number"});
  p.email = pick(keyed, {"email", "e-mail", "mail"});
  p.phone = pick(keyed, {"phone", "phone_number", "mobile"});
  if (fullName.isEmpty()) {
    QStringList parts;
    if (!p.firstName.isEmpty()) parts << p.firstName;
    if (!p.lastName.isEmpty()) parts << p.lastName;
    fullName = ecma::trimmed(parts.join(QLatin1Char(' ')));
  }
  p.displayName = !fullName.isEmpty() ? fullName : !p.personalId.isEmpty() ? p.personalId : id;
  return p;
}

bool PatientKv::matches(const QString& query) const {
  const QString q = lower(query);
  for (const QString* field : {&displayName, &personalId, &email, &phone})
    if (lower(*field).contains(q)) return true;
  for (const auto& [key, value] : answers)
    if (lower(searchableAnswer(value)).contains(q)) return true;
  return false;
}

QString PatientKv::avatarInitials() const {
  return text_fmt::initials(displayName.isEmpty() ? QStringLiteral("Patient") : displayName);
}

PatientKv PatientKv::copyWith(DocMap newAnswers) const {
  PatientKv copy = *this;
  copy.answers = std::move(newAnswers);
  return copy;
}

QList<PatientKv> PatientKvDirectoryProjection::filter(const QList<PatientKv>& patients, const QString& query) {
  const QString q = unicode_case::toLower(ecma::trimmed(query));
  if (q.isEmpty()) return patients;
  QList<PatientKv> out;
  for (const PatientKv& p : patients)
    if (p.matches(q)) out << p;
  return out;
}
