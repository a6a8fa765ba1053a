// One patient document of the own register (clinics/{clinicId}/patients/{id}) with its
// health-declaration answers. Names, identity number and contact details are picked from the
// answers by lists of keys that ignore letter case.
#pragma once

#include <QList>
#include <QString>

#include "cloud/firestore/doc_value.h"

struct PatientKv {
  QString id;
  DocMap answers;       // empty when the document has none
  QString displayName;  // never empty for a stored document
  QString personalId;
  QString email;
  QString phone;
  QString firstName;
  QString lastName;

  // Reads only "healthDeclaration" → "answers" of the data.
  static PatientKv fromFirestore(const DocMap& data, const QString& id);

  // Whether the lower-cased name, identity number, e-mail, phone or any answer value holds the
  // lower-cased query.
  bool matches(const QString& query) const;
  // The initials of the display name ("Patient" when it is empty).
  QString avatarInitials() const;
  // A copy with other answers; nothing else is derived again.
  PatientKv copyWith(DocMap newAnswers) const;
};

struct PatientKvDirectoryProjection {
  // The patients that match the trimmed query, in their order; all of them for a blank query.
  static QList<PatientKv> filter(const QList<PatientKv>& patients, const QString& query);
};
