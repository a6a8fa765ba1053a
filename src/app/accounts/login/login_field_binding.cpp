/*
 * Fills the field with the controller's text, then carries edits in both directions.
 */
#include "accounts/login/login_field_binding.h"

#include "accounts/login/login_input_field.h"

void bindLoginField(LoginInputField* field, LoginCardController& controller, LoginTextField text,
                    QList<LoginRegistrationField> clears) {
  field->setText(controller.text(text));
  // textEdited fires for user edits only, so the setText calls here do not loop back into the
  // controller.
  QObject::connect(field, &QLineEdit::textEdited, field, [&controller, text, clears](const QString& value) {
    controller.setText(text, value);
    if (!clears.isEmpty()) controller.clearRegistrationFieldErrors(clears);
  });
  QObject::connect(&controller, &LoginCardController::textReplaced, field, [field, &controller, text](LoginTextField f) {
    if (f == text && field->text() != controller.text(text)) field->setText(controller.text(text));
  });
}
