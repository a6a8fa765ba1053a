// The device's network connectivity as the host's connectivity plugin reports it: a list of
// connection results ("wifi", "ethernet", "mobile", "bluetooth", "other", or "none" when offline).
#pragma once

#include <QStringList>

#include "base/async/stream.h"
#include "base/async/task.h"

class Connectivity {
 public:
  // The results now. Fails when the host does not answer.
  static Task<QStringList> checkConnectivity();
  // The results at every change: a list equal to the one reported before is not reported again.
  static Stream<QStringList> onConnectivityChanged();
  // The results of a channel answer: its texts, in order; anything else is dropped.
  static QStringList resultsFrom(const QVariant& value);
};
