// The object-storage folders of one clinic (the root is the clinic's id). Arguments are used as
// they are; callers check ids that come from outside.
#pragma once

#include <QString>

class ClinicStoragePaths {
 public:
  explicit ClinicStoragePaths(QString clinicId) : _clinicId(std::move(clinicId)) {}

  QString formsDir() const { return QStringLiteral("clinics/") + _clinicId + QStringLiteral("/forms"); }
  QString formDir(const QString& formId) const { return formsDir() + QLatin1Char('/') + formId; }
  QString formQrPng(const QString& formId) const { return formDir(formId) + QStringLiteral("/qr.png"); }

 private:
  QString _clinicId;
};
