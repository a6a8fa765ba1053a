// The link between a text field of the login card and the card's controller.
#pragma once

#include <QList>

#include "accounts/login/login_card_controller.h"

class LoginInputField;

// Binds a text field to one of the controller's texts: typing writes into the controller and
// clears the messages of `clears`; a text that the controller writes itself shows in the field.
void bindLoginField(LoginInputField* field, LoginCardController& controller, LoginTextField text,
                    QList<LoginRegistrationField> clears = {});
