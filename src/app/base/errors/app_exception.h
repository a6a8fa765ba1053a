// Root of the system's failure types: every failure derives from it and carries its message.
#pragma once

#include <QString>
#include <exception>
#include <string>

class AppException : public std::exception {
 public:
  explicit AppException(QString message) : _message(std::move(message)), _utf8(_message.toStdString()) {}
  const char* what() const noexcept override { return _utf8.c_str(); }
  const QString& message() const { return _message; }

 private:
  QString _message;
  std::string _utf8;
};
