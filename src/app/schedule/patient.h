// A patient booked for a visit: made from a patient object of the outside journal system or from a
// booking document of the clinic's own register. The Home tab offers it for a recording, and its
// JSON form is the patient link stored beside a cloud recording.
//
// Two patients are equal when their ids are; the list operations are pure and return new lists.
#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"

struct Patient {
  QString id;
  QString personalId;
  QString firstName;
  QString lastName;
  // The time of the booking this record stands for, local or UTC as it was read.
  PreciseDateTime nearestBookingDate;
  bool selected = false;
  QString tolbekUserId;
  // "Pending" or "Uploaded" once a link writer set it; empty otherwise.
  QString journalSent;

  // A patient object of the outside journal system. Values of the wrong kind give empty text,
  // false or the epoch; only a date number outside the range of a date-time raises RangeError.
  static Patient fromTolbekJson(const DocMap& json);
  // The data of an own-register booking document (its id is not used).
  static Patient fromDizoduRorariBookingDoc(const DocMap& data);

  // The patient-link payload, keys in a fixed order.
  nlohmann::ordered_json toJson() const;

  // First and last name, leaving out blank ones, joined by a space and trimmed.
  QString fullName() const;
  // fullName(), or the id when that is empty.
  QString toString() const;
  // id + "::" + the booking time in UTC (p17::2024-05-06T08:30:00.000Z): one booking of one patient.
  QString bookingSelectionKey() const;

  // The first patient whose key equals `key`; none for none or no match.
  static std::optional<Patient> findByBookingSelectionKey(const QList<Patient>& patients,
                                                          const std::optional<QString>& key);
  // Copies in the same order, selected exactly where id and booking time (the same instant, both
  // local or both UTC) equal those of `chosen`; with none every copy is unselected.
  static QList<Patient> withSelectedBooking(const QList<Patient>& patients, const std::optional<Patient>& chosen);
  // The earliest booking at or after `moment`, else the latest booking; none for an empty list.
  static std::optional<Patient> defaultForBookingTime(const QList<Patient>& patients, const PreciseDateTime& moment);
  // Earliest booking first.
  static QList<Patient> sortedByBookingTime(QList<Patient> patients);

  friend bool operator==(const Patient& a, const Patient& b) { return a.id == b.id; }
};

size_t qHash(const Patient& patient, size_t seed = 0) noexcept;
