/*
 * Assigns a speaker number to each segment of a recording: 0 for the enrolled profile, 1 and up
 * for other voices, -1 for unknown. classify takes a place in the queue, _classifyInTurn waits for
 * the one before, and _classifyOne fetches the embedding and hands over to _match, or to
 * _carryOver when there is nothing to compare. They share one State, and the queue lets one
 * classification at a time change it, even across the wait for the embedding.
 */
#include "recording/speaker_tagger.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QCoroFuture>
#include <algorithm>

#include "base/async/stream.h"
#include "recording/speaker_math.h"

Q_LOGGING_CATEGORY(lcSpeakerTagger, "app.recording")

namespace {
constexpr double kSampleRate = 16000.0;

// Finishes the promise when the classification it stands for ends, however it ends.
struct FinishOnExit {
  std::shared_ptr<QPromise<void>> promise;
  ~FinishOnExit() { promise->finish(); }
};
}  // namespace

SpeakerTagger::SpeakerTagger(Embedding profileEmbedding, EmbedFunction embedFn, double threshold)
    : _state(std::make_shared<State>()) {
  _state->embedFn = std::move(embedFn);
  _state->profileEmbedding = SpeakerMath::l2Normalize(profileEmbedding);
  _state->threshold = threshold;
  // Already finished, so the first classification has nothing to wait for.
  _state->chain = QtFuture::makeReadyFuture();
}

Task<qint64> SpeakerTagger::classify(std::vector<float> samples, double startSec) {
  // This function is no coroutine, so the swap of the chain happens during the call itself:
  // segments queue in the order of the calls, however late the tasks are awaited.
  QFuture<void> previous = _state->chain;
  auto turn = std::make_shared<QPromise<void>>();
  turn->start();
  _state->chain = turn->future();
  return _classifyInTurn(_state, std::move(previous), std::move(turn), std::move(samples), startSec);
}

Task<qint64> SpeakerTagger::_classifyInTurn(std::shared_ptr<State> state, QFuture<void> previous,
                                            std::shared_ptr<QPromise<void>> turn, std::vector<float> samples,
                                            double startSec) {
  // Stands before the first await so that the turn is finished on every exit, including an
  // exception; otherwise all later classifications would wait behind it.
  const FinishOnExit finish{std::move(turn)};
  co_await previous;
  Task<qint64> classifying = _classifyOne(std::move(state), std::move(samples), startSec);
  const qint64 speaker = co_await std::move(classifying);
  co_return speaker;
}

Task<qint64> SpeakerTagger::_classifyOne(std::shared_ptr<State> state, std::vector<float> samples, double startSec) {
  const double seconds = double(samples.size()) / kSampleRate;
  // 15999 samples are just under a second and are carried over; 16000 are embedded.
  if (seconds < kMinEmbedSeconds) co_return _carryOver(*state, startSec, seconds);

  std::optional<Embedding> embedding;
  try {
    Task<std::optional<Embedding>> pending = state->embedFn(std::move(samples));
    embedding = co_await std::move(pending);
  } catch (...) {
    qCDebug(lcSpeakerTagger).noquote() << QStringLiteral("SpeakerTagger embed failed: ") +
                                              describeError(std::current_exception());
  }
  if (!embedding || embedding->empty()) co_return _carryOver(*state, startSec, seconds);

  const qint64 speaker = _match(*state, SpeakerMath::l2Normalize(*embedding));
  state->lastSpeaker = speaker;
  state->lastEndSec = startSec + seconds;
  co_return speaker;
}

qint64 SpeakerTagger::_carryOver(State& state, double startSec, double seconds) {
  // With the last segment ended at 10.0 s, a start at 11.5 s keeps the speaker and one at 11.6 s
  // gives -1. The initial end of -1e9 makes a short first segment unknown.
  const qint64 speaker = startSec - state.lastEndSec <= kCarryGapSeconds ? state.lastSpeaker : -1;
  state.lastEndSec = startSec + seconds;
  return speaker;
}

qint64 SpeakerTagger::_match(State& state, const Embedding& unit) {
  std::vector<Candidate> candidates;
  // Throws when the embedding is longer than the profile, before any state has changed.
  const double profileScore = SpeakerMath::cosine(unit, state.profileEmbedding);
  candidates.push_back({profileScore >= state.threshold, profileScore, 0});
  for (const Centroid& c : state.centroids) {
    const double score = SpeakerMath::cosine(unit, c.vector);
    candidates.push_back({score >= kClusterThreshold, score, c.id});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // Dropped before the margin test, so a close score below its own threshold cannot make the
  // result ambiguous.
  std::erase_if(candidates, [](const Candidate& c) { return !c.qualifies; });

  if (candidates.empty()) {
    // Clusters are only ever removed all together, so size plus one is a free id; 0 stays reserved
    // for the profile.
    const qint64 id = qint64(state.centroids.size()) + 1;
    state.centroids.push_back({id, unit, 1});
    return id;
  }
  qint64 speaker = candidates[0].speaker;
  // With scores 0.62 and 0.59 the gap is 0.03, so the second candidate wins if it was the last
  // speaker.
  if (candidates.size() >= 2 && candidates[0].score - candidates[1].score < kAmbiguityMargin &&
      (state.lastSpeaker == candidates[0].speaker || state.lastSpeaker == candidates[1].speaker)) {
    speaker = state.lastSpeaker;
  }
  if (speaker != 0) {
    for (Centroid& c : state.centroids) {
      if (c.id != speaker) continue;
      // The count must include the new member before the division: from count 1, an element 0.6
      // meeting 0.8 becomes 0.6 + 0.2 / 2 = 0.7.
      ++c.count;
      for (size_t i = 0; i < c.vector.size(); ++i) {
        const double v = c.vector[i];
        c.vector[i] = float(v + (double(unit[i]) - v) / double(c.count));
      }
      c.vector = SpeakerMath::l2Normalize(c.vector);
    }
  }
  return speaker;
}

void SpeakerTagger::dispose() {
  // Zeroed first, since clear() frees the vectors without overwriting their memory.
  for (Centroid& c : _state->centroids) std::fill(c.vector.begin(), c.vector.end(), 0.0f);
  _state->centroids.clear();
  _state->lastSpeaker = -1;
}
