// An operation was asked for in a state that does not allow it (a model not opened yet, a runtime
// this platform lacks). The message says what was wrong.
#pragma once

#include "base/errors/app_exception.h"

class StateError : public AppException {
 public:
  using AppException::AppException;
};
