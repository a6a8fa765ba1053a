// Runs one test of the running test program (a gtest filter) as a child process that is killed
// with SIGKILL at a chosen file operation, before the operation happens (tests/kill_at): the n-th
// rename onto, link to or removal of a file whose name matches a pattern. The child is given the
// environment `env` besides; a test that is only such a child skips when that is not set.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace killed_at {

struct Operation {
  QString kind;     // "rename", "link" or "unlink"
  QString pattern;  // of the file's name, as fnmatch reads it ("*.draft")
  int nth = 1;      // counted from 1
};

struct Outcome {
  bool killed = false;  // the kill came; false when the child ended by itself
  int exitCode = 0;
  QByteArray output;    // what it wrote, both channels
};

// Runs the test named by `gtestFilter` in a child killed at `at`.
Outcome run(const QString& gtestFilter, const Operation& at, const QProcessEnvironment& env);

}  // namespace killed_at
