// Logging category of the health forms ("app.forms"): template storage, selection, publishing and
// the hosted forms. No line holds the text of a form or an answer, nor a token.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcForms)
