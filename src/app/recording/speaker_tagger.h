// The speaker tagger of one on-device recording. It compares an embedding of each segment with the
// enrolled profile and with clusters of the other voices it has met so far in this recording,
// online: one segment at a time, without look-ahead, never relabelling an earlier segment.
//
// A segment shorter than a second, or one whose embedding fails or comes back empty, is not
// compared: it keeps the previous segment's speaker when it starts at most 1.5 s after that one
// ended, else it is unknown (-1). Otherwise the best qualifying candidate wins (the profile from
// `threshold`, a cluster from 0.45, both inclusive; equal scores keep the profile ahead of the
// clusters, and clusters in the order they were made); when the two best lie less than 0.05 apart
// and one of them is the previous speaker, the previous speaker stays. A segment that matches
// nothing starts a new cluster. The profile never changes; a cluster is the running mean of its
// members.
//
// The tagger computes no embeddings itself: `embedFn` does, in the embedding worker. All of it runs
// on the UI thread; classifications queue behind each other, and a classification still running
// when the tagger is destroyed finishes on its own state. `dispose` wipes the clusters at the end
// of the recording; a disposed tagger is not used again.
#pragma once

#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/task.h"
#include "recording/speaker_classifier.h"

class SpeakerTagger final : public SpeakerClassifier {
 public:
  using Embedding = std::vector<float>;
  // The embedding of 16 kHz mono samples; none when the extractor found none.
  using EmbedFunction = std::function<Task<std::optional<Embedding>>(std::vector<float> samples)>;

  static constexpr double kClusterThreshold = 0.45;
  static constexpr double kAmbiguityMargin = 0.05;
  static constexpr double kMinEmbedSeconds = 1.0;
  static constexpr double kCarryGapSeconds = 1.5;

  SpeakerTagger(Embedding profileEmbedding, EmbedFunction embedFn, double threshold);
  ~SpeakerTagger() override = default;
  SpeakerTagger(const SpeakerTagger&) = delete;
  SpeakerTagger& operator=(const SpeakerTagger&) = delete;

  // The speaker number of the segment. An error inside one classification reaches only its own
  // caller; the next one goes on.
  Task<qint64> classify(std::vector<float> samples, double startSec) override;

  // Overwrites the cluster vectors with zeros, drops the clusters and forgets the previous speaker.
  void dispose();

 private:
  struct Centroid {
    qint64 id = 0;
    Embedding vector;
    qint64 count = 0;
  };
  struct Candidate {
    bool qualifies = false;
    double score = 0.0;
    qint64 speaker = -1;
  };
  struct State {
    EmbedFunction embedFn;
    Embedding profileEmbedding;
    double threshold = 0.0;
    std::vector<Centroid> centroids;
    qint64 lastSpeaker = -1;
    double lastEndSec = -1e9;
    QFuture<void> chain;  // the classification the next one queues behind
  };

  static Task<qint64> _classifyInTurn(std::shared_ptr<State> state, QFuture<void> previous,
                                      std::shared_ptr<QPromise<void>> turn, std::vector<float> samples,
                                      double startSec);
  static Task<qint64> _classifyOne(std::shared_ptr<State> state, std::vector<float> samples, double startSec);
  static qint64 _carryOver(State& state, double startSec, double seconds);
  static qint64 _match(State& state, const Embedding& unit);

  std::shared_ptr<State> _state;
};
