/*
 * Queues drafts and lets one coroutine take them from the front and write them on a worker, one at
 * a time. Each queue entry holds one promise, shared by all callers whose drafts landed in it. The
 * queue, the running flag and the idle waiters sit in a state the loop co-owns, so it can finish
 * after the writer is gone.
 */
#include "recording/recording_draft_writer.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <deque>
#include <vector>

#include "base/async/on_worker.h"

struct RecordingDraftWriter::State {
  struct Waiting {
    QString wavPath;
    RecordingDraft draft;
    std::shared_ptr<QPromise<void>> written;
  };
  std::deque<Waiting> waiting;  // in the order first asked for
  bool writing = false;
  std::vector<std::shared_ptr<QPromise<void>>> idleWaiters;
};

RecordingDraftWriter::RecordingDraftWriter() : _state(std::make_shared<State>()) {}

RecordingDraftWriter::~RecordingDraftWriter() = default;

Task<void> RecordingDraftWriter::write(RecordingDraft draft, QString wavPath) {
  std::shared_ptr<State> state = _state;
  std::shared_ptr<QPromise<void>> written;
  // With A1 being written and so off the queue, A2 waits and A3 takes its place: the disk gets A1,
  // then A3, and the callers of A2 and A3 both complete with A3's write.
  for (State::Waiting& w : state->waiting) {
    if (w.wavPath != wavPath) continue;
    w.draft = std::move(draft);
    written = w.written;
    break;
  }
  if (!written) {
    written = std::make_shared<QPromise<void>>();
    written->start();
    state->waiting.push_back(State::Waiting{wavPath, std::move(draft), written});
  }
  QFuture<void> done = written->future();
  if (!state->writing) {
    // Set before the loop starts, because the loop itself clears it at its end.
    state->writing = true;
    detach(_writeLoop(state), "recording draft writer");
  }
  co_await done;
  done.waitForFinished();  // rethrows the write's failure
}

Task<void> RecordingDraftWriter::idle() {
  if (!_state->writing) co_return;
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  _state->idleWaiters.push_back(waiter);
  QFuture<void> done = waiter->future();
  co_await done;
}

Task<void> RecordingDraftWriter::_writeLoop(std::shared_ptr<State> state) {
  while (!state->waiting.empty()) {
    State::Waiting next = std::move(state->waiting.front());
    state->waiting.pop_front();
    try {
      Task<void> writing = onWorker([draft = std::move(next.draft), path = next.wavPath] { draft.writeFor(path); });
      co_await std::move(writing);
    } catch (...) {
      next.written->setException(std::current_exception());
    }
    next.written->finish();
  }
  // Cleared before the waiters finish, so that a write one of them asks for starts a new loop
  // instead of queueing for this ended one.
  state->writing = false;
  for (const std::shared_ptr<QPromise<void>>& waiter : std::exchange(state->idleWaiters, {})) waiter->finish();
}
