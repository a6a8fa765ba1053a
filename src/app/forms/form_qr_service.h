// A hosted health form with its QR code, one step after the other: the form service makes the
// form, the form's address becomes a QR image, the image is stored by the upload service and the
// clinic records both addresses. Also the clinic's newest form, and a printable A4 page with the
// code under an optional title.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "accounts/health_form_template.h"
#include "base/async/task.h"
#include "forms/forms_repo.h"
#include "platform/pdf_fonts.h"

class QPainter;

struct GeneratedFormQr {
  QString formUrl;
  QString qrCodeUrl;
  bool operator==(const GeneratedFormQr&) const = default;
};

class FormQrService {
 public:
  // `languageCode` gives the device's language code (it picks the form's locale when the template
  // names none).
  FormQrService(FormsRepo& repo, std::function<QString()> languageCode);

  // Fails with the first step that fails; the hosted form of the first step stays on the backend
  // whatever happens after it, and the clinic's record is written only at the end.
  Task<GeneratedFormQr> createFormAndQr(HealthFormTemplate tmpl);
  Task<std::optional<ClinicFormRecord>> fetchLatestFormForCurrentClinic();
  // Lays out the printable page and opens the platform's print dialog for it (document
  // "Document", A4 proposed). True when it was printed, false when the dialog was cancelled. An
  // address that makes no QR code fails before the dialog opens.
  static Task<bool> printQr(QString title, QString address);

  // 512 × 512 PNG: the address's UTF-8 bytes at error correction level M in the smallest version,
  // black modules on white with a light margin of four modules on each side (a code without one,
  // or on a transparent ground, does not scan against a dark background). ArgumentError for an
  // empty address or one too long for a QR code.
  static QByteArray buildQrPngBytes(const QString& address);
  // One A4 page: the trimmed title (when not blank), a gap and a 200 × 200 point code of the
  // trimmed address at level L, centred as one column. Fails as buildQrPngBytes does.
  static QByteArray buildPrintableQrPdfBytes(const QString& title, const QString& address, const PdfTheme& theme);

 private:
  FormsRepo* _repo;
  std::function<QString()> _languageCode;
};
