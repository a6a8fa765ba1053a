// Gives each speech segment of a recording a speaker number: 0 the enrolled voice, 1 and up the
// other voices in the order they first speak, -1 when it cannot tell. Segments are classified in
// the order of the calls, each call's result belonging to that call, even when a caller starts
// the next classification before the previous result has come.
#pragma once

#include <QtGlobal>
#include <vector>

#include "base/async/task.h"

class SpeakerClassifier {
 public:
  virtual ~SpeakerClassifier() = default;
  // `samples`: the segment, 16 kHz mono; `startSec`: where it starts in the recording.
  virtual Task<qint64> classify(std::vector<float> samples, double startSec) = 0;
};
