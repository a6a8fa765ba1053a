/*
 * Turns loosely typed maps from two sources into one Patient shape, writes that shape back as link
 * JSON, and chooses among lists of bookings. Equality and hashing look at the id alone, while
 * selecting a booking also compares its time, because the same patient may appear once per
 * booking. The default choice builds on the stable sort, so bookings at the same time keep their
 * list order.
 */
#include "schedule/patient.h"

#include <QHash>
#include <algorithm>

#include "base/text/ecma_text.h"
#include "base/text/text_fmt.h"
#include "schedule/record_values.h"

using namespace record_values;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// The same instant and both local or both UTC.
bool sameBookingTime(const PreciseDateTime& a, const PreciseDateTime& b) {
  return a == b && a.dateTime().timeSpec() == b.dateTime().timeSpec();
}

}  // namespace

Patient Patient::fromTolbekJson(const DocMap& json) {
  Patient p;
  p.id = text(json.find(QStringLiteral("id")));
  p.personalId = text(json.find(QStringLiteral("social_security_number")));
  p.firstName = text(json.find(QStringLiteral("first_name")));
  p.lastName = text(json.find(QStringLiteral("last_name")));
  p.nearestBookingDate = parseDate(firstPresent(json, {"nearest_booking_date", "nearestBookingDate"}));
  p.selected = toBool(json.find(QStringLiteral("selected")));
  p.tolbekUserId = text(firstPresent(json, {"tolbek_user_id", "userId"}));
  p.journalSent = text(json.find(QStringLiteral("journalSent")));
  return p;
}

Patient Patient::fromDizoduRorariBookingDoc(const DocMap& data) {
  Patient p;
  p.nearestBookingDate = parseDate(firstPresent(data, {"start", "nearest_booking_date", "nearestBookingDate"}));
  const QString name = text(firstPresent(data, {"patientName", "fullName"}));
  p.firstName = text(data.find(QStringLiteral("firstName")));
  p.lastName = text(data.find(QStringLiteral("lastName")));
  // The combined name is split only when both separate fields are empty. A document with just a
  // last name keeps its empty first name, even if it also holds a combined name.
  if (p.firstName.isEmpty() && p.lastName.isEmpty() && !name.isEmpty()) {
    const NameParts parts = text_fmt::splitFullName(name);
    p.firstName = parts.first;
    p.lastName = parts.last;
  }
  p.personalId = text(firstPresent(data, {"personalId", "personalIdentityNumber", "ssn"}));
  p.id = text(firstPresent(data, {"patientId", "id"}));
  p.selected = toBool(data.find(QStringLiteral("selected")));
  p.tolbekUserId = text(firstPresent(data, {"tolbek_user_id", "userId"}));
  p.journalSent = text(data.find(QStringLiteral("journalSent")));
  return p;
}

// The keys are ones that fromTolbekJson reads, so renaming one here means changing that reader
// too. The order of the assignments is the key order of the output.
nlohmann::ordered_json Patient::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = utf8(id);
  out["social_security_number"] = utf8(personalId);
  out["first_name"] = utf8(firstName);
  out["last_name"] = utf8(lastName);
  // Written as the time is held, without the UTC conversion that bookingSelectionKey makes.
  out["nearest_booking_date"] = utf8(nearestBookingDate.toIsoString());
  out["tolbek_user_id"] = utf8(tolbekUserId);
  out["journalSent"] = utf8(journalSent);
  out["selected"] = selected;
  return out;
}

QString Patient::fullName() const {
  QStringList parts;
  if (!ecma::trimmed(firstName).isEmpty()) parts << firstName;
  if (!ecma::trimmed(lastName).isEmpty()) parts << lastName;
  return ecma::trimmed(parts.join(QLatin1Char(' ')));
}

QString Patient::toString() const {
  const QString name = fullName();
  return name.isEmpty() ? id : name;
}

// Converting to UTC gives one key per instant: 10:30 at +02:00 and 08:30 UTC on the same day both
// end in T08:30:00.000Z. withSelectedBooking is stricter and keeps those two apart.
QString Patient::bookingSelectionKey() const {
  return id + QStringLiteral("::") + nearestBookingDate.toUTC().toIsoString();
}

std::optional<Patient> Patient::findByBookingSelectionKey(const QList<Patient>& patients,
                                                          const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  for (const Patient& p : patients)
    if (p.bookingSelectionKey() == *key) return p;
  return std::nullopt;
}

QList<Patient> Patient::withSelectedBooking(const QList<Patient>& patients, const std::optional<Patient>& chosen) {
  QList<Patient> out;
  out.reserve(patients.size());
  for (Patient p : patients) {
    p.selected = chosen && p.id == chosen->id && sameBookingTime(p.nearestBookingDate, chosen->nearestBookingDate);
    out << std::move(p);
  }
  return out;
}

std::optional<Patient> Patient::defaultForBookingTime(const QList<Patient>& patients, const PreciseDateTime& moment) {
  if (patients.isEmpty()) return std::nullopt;
  QList<Patient> upcoming;
  // A booking exactly at the moment counts as upcoming. With bookings at 08:00, 09:00 and 11:00,
  // the moment 09:00 picks 09:00, while 12:00 leaves none upcoming and falls back to 11:00.
  for (const Patient& p : patients)
    if (!(p.nearestBookingDate < moment)) upcoming << p;
  if (!upcoming.isEmpty()) return sortedByBookingTime(std::move(upcoming)).first();
  return sortedByBookingTime(patients).last();
}

QList<Patient> Patient::sortedByBookingTime(QList<Patient> patients) {
  // The strict comparison must stay strict: using <= would break the ordering that
  // std::stable_sort requires.
  std::stable_sort(patients.begin(), patients.end(), [](const Patient& a, const Patient& b) {
    return a.nearestBookingDate < b.nearestBookingDate;
  });
  return patients;
}

// Must hash nothing beyond what operator== compares, or equal patients could land in different
// buckets of a hash container.
size_t qHash(const Patient& patient, size_t seed) noexcept { return qHash(patient.id, seed); }
