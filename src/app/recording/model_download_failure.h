// What went wrong with a model download, in the terms the user is told of it: no connection to
// the server, the server refused, not enough space on the disk, or what arrived was incomplete.
// The failure's own words (the exception, the address) belong in the log, never on the screen.
#pragma once

#include <exception>

enum class ModelDownloadFailure {
  offline,     // no HTTP answer: no network, unknown host, refused connection, silence, TLS
  refused,     // the server answered with an error, or its address or redirects were refused
  noSpace,     // the disk is full or lacks room for the model
  incomplete,  // the files arrived cut short or are no model the speech library can load
  other,       // anything else (a folder that cannot be written, …)
};

// The kind of a download's failure.
ModelDownloadFailure modelDownloadFailureOf(const std::exception_ptr& error);
