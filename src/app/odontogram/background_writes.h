// The outcomes of the writes a repository starts without waiting for them. Each write is
// registered when it starts and settles once, as landed or failed; `whenLanded` lets a caller
// wait for the writes started so far.
//
// A failure is reported to the callers whose wait covers it and then forgotten, so a wait that
// begins after a failed write was reported (a retry, say) reports only its own writes. The state
// lives in a shared object: writes still running after their repository is gone settle into it.
#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <vector>

#include "base/async/stream.h"
#include "base/async/task.h"

class BackgroundWrites {
 public:
  struct Write {
    QString operation;
    enum class State { pending, landed, failed } state = State::pending;
    std::exception_ptr failure;
  };
  using Handle = std::shared_ptr<Write>;

  // A new pending write of the operation ("findings.add").
  Handle start(const QString& operation);
  void landed(const Handle& write);
  // Settles the write as failed with RepoFailure(operation, cause).
  void failed(const Handle& write, std::exception_ptr cause);

  // Writes pending, or failed and not reported yet.
  int openCount() const { return static_cast<int>(_open.size()); }

  // Completes once every write started before the call has landed; fails with the RepoFailure of
  // the earliest of them that failed, as soon as one has failed.
  static Task<void> whenLanded(std::shared_ptr<BackgroundWrites> self);

 private:
  void settle(const Handle& write);

  std::vector<Handle> _open;  // in the order the writes started
  StreamController<int> _settled;
};
