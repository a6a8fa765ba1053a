// A queued visit through the on-device pipeline with the real audit store and auditor on the
// scripted model runtime: audited against the active checklist batch by batch and its result
// copied to the cloud, or, with audits off, done without an audit.
#include <gtest/gtest.h>

#include "audits/visit_audit_store.h"
#include "support/async_test.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace visit_audit_pipeline_test {

namespace {

using local_pipeline_harness::visit;

const QString kChecklist = QStringLiteral("# Rutin\n- Anamnes\n- Diagnos\n- Status\n- Behandling\n- Samtycke\n");

}  // namespace

TEST(VisitAuditPipeline, AQueuedVisitIsAuditedWithTheActiveChecklistOrNotAtAll) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "audits on" : "audits off");
    LocalPipelineHarness h;
    ASSERT_TRUE(h.documents.isValid());
    const VisitAuditProfile active =
        runTask(h.auditStore.saveProfile(kChecklist, QStringLiteral("Rutin"), VisitAuditProfileSource::custom));
    runTask(h.auditStore.setActiveProfile(active.id));
    runTask(h.auditStore.setAutoAudit(on));

    LocalPipelineService::Options options = h.options();
    options.auditor = {};
    LocalPipelineService service(std::move(options));
    QList<LocalJobProgress> audits;
    const Subscription listening = service.progress.listen([&](const std::optional<LocalJobProgress>& p) {
      if (p && p->phase == PipelinePhase::auditing) audits << *p;
    });
    const LocalRecordingJob queued = runTask(service.enqueue(visit(QStringLiteral("tand sexton hal"))));
    h.answer({QStringLiteral("Tand sexton hål."), QString(), QStringLiteral("Anamnes: inga besvär."),
              QStringLiteral("R1|UPPFYLLT|ok\nR2|BRIST|saknas\nR3|DELVIS|kort\nR4|UPPFYLLT|ok"),
              QStringLiteral("R5|EJ_TILLAMPLIGT|-")});
    ASSERT_TRUE(service.maybeStartAfterRecording(std::nullopt));
    auto find = [&]() -> std::optional<LocalRecordingJob> {
      for (const LocalRecordingJob& j : service.jobs.value())
        if (j.id == queued.id) return j;
      return std::nullopt;
    };
    ASSERT_TRUE(spinUntil([&] { return find() && find()->status == LocalJobStatus::done && !service.busy.value(); }));
    runTask(service.flush());

    const LocalRecordingJob done = *find();
    if (!on) {
      EXPECT_FALSE(done.auditResult);
      EXPECT_TRUE(audits.isEmpty());
      EXPECT_EQ(h.modelCalls(), 3) << "no audit prompt";
      EXPECT_TRUE(h.auditRepo->attempts.isEmpty());
      continue;
    }
    ASSERT_TRUE(done.auditResult);
    EXPECT_EQ(done.auditResult->profileId, active.id);
    EXPECT_EQ(done.auditResult->profileName, QStringLiteral("Rutin"));
    ASSERT_EQ(done.auditResult->verdicts.size(), 5);
    EXPECT_EQ(done.auditResult->verdicts[1].status, VisitAuditRuleStatus::fail);
    EXPECT_EQ(done.auditResult->verdicts[4].ruleTitle, QStringLiteral("Samtycke"));
    EXPECT_EQ(h.modelCalls(), 5);
    EXPECT_EQ(audits, (QList<LocalJobProgress>{LocalJobProgress{queued.id, PipelinePhase::auditing, 0, 2},
                                               LocalJobProgress{queued.id, PipelinePhase::auditing, 1, 2}}));
    EXPECT_EQ(h.auditRepo->attempts, QStringList{queued.id});
    ASSERT_TRUE(spinUntil([&] { return find()->auditSyncedAt.has_value(); }));
  }
}

}  // namespace visit_audit_pipeline_test
