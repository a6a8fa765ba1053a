// Cards 01, 03 and 04 of the builder's Setup tab: the template card (which saved template is being
// edited, start blank, delete), the languages card (one switch per form language) and the patient
// QR card. Stateless like the rest of the builder's views: they show what the page hands them and
// report taps through its callbacks.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/text/ordered_map.h"
#include "forms/health_form_template_selection.h"
#include "forms/qr_code.h"
#include "forms/views/fb_primitives.h"

// What the QR card encodes while the edited template has no id.
inline constexpr const char16_t* kHealthFormDraftQrPayload = u"dizodurorari-draft";

class TemplateCard : public FbCard {
  Q_OBJECT
 public:
  struct Props {
    HealthFormTemplates templates;
    std::optional<QString> templateId;
    std::function<void()> onPick;  // none while there are no saved templates
    std::function<void()> onNewBlank;
    std::function<void()> onDelete;  // none while the edited template has no id
  };
  TemplateCard(const FbTokens& tokens, Props props, QWidget* parent = nullptr);
  FbField* field() const { return _field; }
  FbPillButton* newBlankButton() const { return _newBlank; }
  FbPillButton* deleteButton() const { return _delete; }

 private:
  FbField* _field;
  FbPillButton* _newBlank;
  FbPillButton* _delete;
};

class LanguageRow : public QWidget {
  Q_OBJECT
 public:
  LanguageRow(const FbTokens& tokens, const QString& code, const QString& nativeName, bool enabled, bool hairlineAbove,
              std::function<void(const QString&, bool)> onChanged, QWidget* parent = nullptr);
  const QString& code() const { return _code; }
  FbSwitch* enabledSwitch() const { return _switch; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _code;
  QColor _line;
  bool _hairline;
  FbSwitch* _switch;
};

class LanguagesCard : public FbCard {
  Q_OBJECT
 public:
  LanguagesCard(const FbTokens& tokens, const OrderedMap<bool>& enabledLangs,
                std::function<void(const QString&, bool)> onChanged, QWidget* parent = nullptr);
  const QList<LanguageRow*>& rows() const { return _rows; }

 private:
  QList<LanguageRow*> _rows;
};

// A QR code drawn square in its box: dark modules (0xFF1F1916) on white in either theme, a light
// margin of 10 logical pixels inside a white rounded box with a line-coloured border. Text the
// encoder refuses (empty or too long) leaves the box blank.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kModuleColor = 0xFF1F1916;
  static constexpr int kMargin = 10;
  QrCodeView(const FbTokens& tokens, const QString& text, int side, QWidget* parent = nullptr);
  const QString& text() const { return _text; }
  bool hasCode() const { return _code.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QColor _border;
  std::optional<QrMatrix> _code;
};

class PatientQrCard : public FbCard {
  Q_OBJECT
 public:
  static constexpr int kCodeSide = 72;
  PatientQrCard(const FbTokens& tokens, const QString& payload, std::function<void()> onPrint, QWidget* parent = nullptr);
  QrCodeView* code() const { return _code; }
  IconChipButton* printButton() const { return _print; }

 private:
  QrCodeView* _code;
  IconChipButton* _print;
};
