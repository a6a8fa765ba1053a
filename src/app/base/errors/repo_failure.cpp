/*
 * Turns a caught error into text and builds the repository failure's message around it.
 */
#include "base/errors/repo_failure.h"

QString exceptionText(const std::exception_ptr& error) {
  if (!error) return QString();
  try {
    // Rethrowing is how the type behind an exception_ptr is found. AppException is caught before
    // its base std::exception, which would otherwise take it; a null pointer has already returned
    // an empty string.
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

namespace {
QString repoFailureText(const QString& operation, const std::exception_ptr& cause) {
  QString text = QStringLiteral("RepoFailure(") + operation + QLatin1Char(')');
  if (cause) text += QStringLiteral(": ") + exceptionText(cause);
  return text;
}
}  // namespace

RepoFailure::RepoFailure(QString operation, std::exception_ptr cause)
    : AppException(repoFailureText(operation, cause)), _operation(std::move(operation)), _cause(std::move(cause)) {}
