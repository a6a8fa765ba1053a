// A signature or an amendment the store refused never reaches the disk, not even through a write
// asked for while the refused one ran (the store writes only the newest of the lists that wait, and
// that one still holds the change): the real pipeline and store, each write's start held and its
// folder made missing on cue, and the disk looked at before every write.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include "jobs/local_pipeline_service.h"
#include "support/async_test.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_refusals_test {

namespace {

// Every write of the store starts by asking for its folder: the next one can be held until the
// test lets it go, and can be given a folder that does not exist (so that its write fails). What
// the disk held is noted at each.
struct Folder {
  QString real;
  QString missing;
  bool holdNext = false;
  bool refuseNext = false;
  std::shared_ptr<QPromise<void>> held;
  QList<QList<LocalRecordingJob>> seen;

  static Task<QString> lookUp(std::shared_ptr<Folder> self) {
    self->seen << LocalPipelinePreferencesRepo::readJobsFromDirectory(self->real).value_or(QList<LocalRecordingJob>{});
    if (std::exchange(self->holdNext, false)) {
      self->held = std::make_shared<QPromise<void>>();
      self->held->start();
      const QFuture<void> released = self->held->future();
      co_await released;
    }
    // Copies: a member handed to co_return would be moved out.
    const QString folder = std::exchange(self->refuseNext, false) ? self->missing : self->real;
    co_return folder;
  }
  void release() { std::exchange(held, nullptr)->finish(); }
};

struct Outcome {
  bool done = false;
  bool value = false;
};

std::shared_ptr<Outcome> start(Task<bool> task) {
  auto out = std::make_shared<Outcome>();
  [](Task<bool> t, std::shared_ptr<Outcome> o) -> Task<void> {
    o->value = co_await std::move(t);
    o->done = true;
  }(std::move(task), out);
  return out;
}

std::shared_ptr<Outcome> start(Task<void> task) {
  auto out = std::make_shared<Outcome>();
  [](Task<void> t, std::shared_ptr<Outcome> o) -> Task<void> {
    co_await std::move(t);
    o->done = true;
  }(std::move(task), out);
  return out;
}

}  // namespace

TEST(JobStoreRefusals, ARefusedSignatureOrAmendmentNeverReachesTheDiskThroughAWriteAskedForMeanwhile) {
  for (const bool amending : {false, true}) {
    SCOPED_TRACE(amending ? "amending" : "signing");
    LocalPipelineHarness h;
    ASSERT_TRUE(h.documents.isValid());
    h.signInAs(QStringLiteral("uidAnna"));
    LocalRecordingJob done = LocalPipeline::newJob(local_pipeline_harness::visit(QStringLiteral("16 karies.")));
    done.status = LocalJobStatus::done;
    done.summary = QStringLiteral("Karies 16.");
    done.ownerUid = QStringLiteral("uidAnna");
    h.seed({done});
    auto folder = std::make_shared<Folder>();
    folder->real = h.documents.path();
    folder->missing = h.documents.filePath(QStringLiteral("missing"));
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelinePreferencesRepo(LocalPipelinePreferencesRepo::Options{[folder] { return Folder::lookUp(folder); }});
    LocalPipelineService s(o);
    runTask(s.ensureLoaded());
    if (amending) {
      ASSERT_TRUE(runTask(s.signJob(done.id)));
    }
    const auto changed = [amending](const LocalRecordingJob& j) { return amending ? !j.amendments.isEmpty() : j.isSigned(); };

    // The change's write starts and is held; meanwhile another write is asked for, with the change
    // in the list. Then the change's write fails and the other one's folder is there.
    folder->holdNext = true;
    folder->seen.clear();
    const auto change = start(amending ? s.amendJob(done.id, QStringLiteral("Tillägg.")) : s.signJob(done.id));
    ASSERT_TRUE(spinUntil([&] { return folder->held != nullptr; }));
    ASSERT_TRUE(changed(s.jobs.value().value(0))) << "shown while its write runs";
    const auto meanwhile = start(s.flush());
    folder->refuseNext = true;
    folder->release();
    ASSERT_TRUE(spinUntil([&] { return change->done && meanwhile->done; }));
    EXPECT_FALSE(change->value) << "the user is told it did not take";
    runTask(s.awaitPendingWrites());

    EXPECT_FALSE(changed(s.jobs.value().value(0)));
    folder->seen << h.stored();
    ASSERT_GE(folder->seen.size(), 3) << "the refused write, the one asked for meanwhile, and the disk now";
    for (qsizetype i = 0; i < folder->seen.size(); ++i) {
      ASSERT_EQ(folder->seen[i].size(), 1);
      EXPECT_FALSE(changed(folder->seen[i][0])) << "on the disk at look " << i << " of " << folder->seen.size();
    }
  }
}

}  // namespace job_store_refusals_test
