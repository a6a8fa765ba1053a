// One appointment of the clinic's own register (clinics/{clinicId}/bookings/{id}). Documents
// written by other tools are read leniently: an unreadable start is the epoch, an unreadable length
// 30 minutes. Whether the booking is cancelled ("active") is not part of the record.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "cloud/firestore/doc_value.h"

struct Booking {
  QString id;  // empty for a booking not yet saved
  QDateTime start;
  int durationMin = 30;
  QString patientName;
  QString personalId;
  std::optional<QString> notes;  // trimmed; none when blank

  bool operator==(const Booking&) const = default;

  static Booking fromFirestore(const QString& id, const DocMap& data);
  // Earliest start first.
  static QList<Booking> sortedByStart(QList<Booking> bookings);
};
