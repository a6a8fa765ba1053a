// The text fields of the login card: a rounded field with a leading icon and a label that sits in
// the field while it is empty and floats to its top edge once it has focus or text; and the
// wrapper that shows a field's message just above it.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QValidator>
#include <optional>

class CircularProgressIndicator;
class QLabel;

class LoginInputField : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;

  // `iconName`: a glyph of the icon font, or empty for none.
  explicit LoginInputField(const QString& iconName, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  const QString& label() const { return _label; }
  // The hint shown in the empty field while it has focus.
  void setHint(const QString& hint);
  // A small spinner at the field's end.
  void setBusy(bool busy);
  bool isBusy() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void updateMargins();
  void placeSpinner();
  bool labelFloats() const;

  QString _iconName;
  QString _label;
  QString _hint;
  QPointer<CircularProgressIndicator> _spinner;
};

// Lets through only the digits 0–9 and "-": every other typed or pasted character is dropped and
// the rest is kept.
class DigitsAndHyphenValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// A field at full width with its message, when there is one, just above it in the error colour,
// and an optional help text below it.
class LoginFieldWithError : public QWidget {
  Q_OBJECT
 public:
  LoginFieldWithError(QWidget* field, QWidget* parent = nullptr);

  void setMessage(const std::optional<QString>& message);
  std::optional<QString> message() const;
  void setHelperText(const QString& text);

  QWidget* field() const { return _field; }

 private:
  QWidget* _field;
  QLabel* _message;
  QLabel* _helper = nullptr;
};
