// A failure of the speech library or of a model file handed to it: the library could not be
// loaded, a model file is missing or damaged, or the library refused to create an object. The
// message says which, in the library's own words where it gave any.
#pragma once

#include "base/errors/app_exception.h"

class SpeechLibraryError : public AppException {
 public:
  using AppException::AppException;
};
