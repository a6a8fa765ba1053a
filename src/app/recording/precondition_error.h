// An operation was called in a state that does not allow it (no microphone permission, a file
// already closed). The message says what was missing.
#pragma once

#include "base/errors/app_exception.h"

class PreconditionError : public AppException {
 public:
  using AppException::AppException;
};
