// The state behind the download card of the recognition models, with the recognition services
// scripted: the models listed per language, sizes and titles, the active and recommended marks,
// downloads (progress, failure, refusal, retry), deletion, and a card gone mid-download.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSet>

#include "base/errors/app_exception.h"
#include "onboarding/local_model_download_controller.h"
#include "onboarding/model_card_fakes.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_model_download_controller_test {

using namespace model_card_fakes;

namespace {

QStringList titles(const LocalModelDownloadController& c) {
  QStringList out;
  for (const WhisperModel& m : c.visibleModels()) out << LocalModelDownloadController::title(m);
  return out;
}

}  // namespace

TEST(LocalModelDownloadController, TheLanguageChoosesTheListedModels) {
  Recognition r;
  struct Case {
    std::optional<QString> language;
    QStringList titles;
  };
  const QStringList swedish{QStringLiteral("KB Small"), QStringLiteral("KB Medium"), QStringLiteral("KB Large")};
  const QStringList multilingual{QStringLiteral("Whisper Small"), QStringLiteral("Whisper Medium"),
                                 QStringLiteral("Whisper Turbo"), QStringLiteral("Whisper Large")};
  const std::vector<Case> cases{{QStringLiteral("sv"), swedish},
                                {QStringLiteral("sv-SE"), swedish},
                                {QStringLiteral("SV_se"), swedish},
                                {QStringLiteral("en"), multilingual},
                                {std::nullopt, multilingual}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.value_or(QStringLiteral("none")).toStdString());
    LocalModelDownloadController controller(c.language, r.services());
    EXPECT_EQ(titles(controller), c.titles);
  }

  // A Swedish-tuned model in use heads the English list.
  r.onDisk = {QStringLiteral("kb-whisper-large-int8")};
  r.sessionModel = QStringLiteral("kb-whisper-large-int8");
  LocalModelDownloadController english(QStringLiteral("en"), r.services());
  runTask(english.bootstrap());
  EXPECT_EQ(titles(english), QStringList{QStringLiteral("KB Large")} + multilingual);
}

TEST(LocalModelDownloadController, SizesAndTheActiveAndRecommendedMarks) {
  Recognition r;
  r.onDisk = {QStringLiteral("kb-whisper-small-int8"), QStringLiteral("kb-whisper-medium-int8")};
  r.bytes[QStringLiteral("kb-whisper-medium-int8")] = 900000000;  // the small one reports 0 bytes
  r.sessionModel = QStringLiteral("kb-whisper-medium-int8");
  LocalModelDownloadController c(QStringLiteral("sv"), r.services());
  const WhisperModel small = model("kb-whisper-small-int8");
  const WhisperModel medium = model("kb-whisper-medium-int8");
  const WhisperModel large = model("kb-whisper-large-int8");

  // Before the disk check nothing is active, even with the id known.
  EXPECT_FALSE(c.isActive(medium));
  runTask(c.bootstrap());
  EXPECT_EQ(c.sizeBytes(small), small.encoderBytes + small.decoderBytes + 816730);
  EXPECT_EQ(c.sizeBytes(medium), 900000000);
  EXPECT_EQ(c.sizeBytes(large), large.encoderBytes + large.decoderBytes + 816730);
  EXPECT_TRUE(c.isActive(medium));
  EXPECT_TRUE(c.isRecommended(medium));  // the card shows "Active" there, never both
  EXPECT_FALSE(c.isActive(small));
  EXPECT_FALSE(c.isDownloaded(large));

  // Choosing another downloaded model makes it active at once and stores the choice.
  runTask(c.useModel(small));
  EXPECT_TRUE(c.isActive(small));
  EXPECT_FALSE(c.isActive(medium));
  EXPECT_EQ(r.selected, QStringList{small.id});
}

TEST(LocalModelDownloadController, ADownloadShowsProgressAndAFailureCanBeRetriedWithItsForce) {
  Recognition r;
  LocalModelDownloadController c(QStringLiteral("sv"), r.services());
  runTask(c.bootstrap());
  const WhisperModel large = model("kb-whisper-large-int8");
  std::vector<std::tuple<QString, bool, ModelDownloadFailure>> failures;
  QObject::connect(&c, &LocalModelDownloadController::downloadFailed,
                   [&](const WhisperModel& m, bool force, ModelDownloadFailure e) { failures.emplace_back(m.id, force, e); });

  r.gate = std::make_shared<QPromise<void>>();
  r.gate->start();
  r.failure = std::make_exception_ptr(NotEnoughStorageException(2000, 1000, QStringLiteral("Large")));
  detach(c.download(large, true), "test: re-download");
  ASSERT_TRUE(c.row(large.id).downloading);
  EXPECT_EQ(c.row(large.id).progress, 0.0);
  r.lastProgress(0.456);
  EXPECT_DOUBLE_EQ(c.row(large.id).progress, 0.456);

  // A row that downloads refuses a second download.
  runTask(c.download(large));
  EXPECT_EQ(r.downloads.size(), 1u);

  r.gate->finish();
  r.gate.reset();
  ASSERT_TRUE(spinUntil([&] { return !c.row(large.id).downloading; }));
  EXPECT_EQ(c.row(large.id).failure, ModelDownloadFailure::noSpace);
  EXPECT_TRUE(c.row(large.id).failedForced);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures.front(), std::make_tuple(large.id, true, ModelDownloadFailure::noSpace));

  // Retry downloads with the same force; success clears the error and refreshes the active model.
  r.failure = nullptr;
  r.sessionModel = large.id;
  runTask(c.download(large, std::get<1>(failures.front())));
  EXPECT_EQ(r.downloads.back(), std::make_pair(large.id, true));
  EXPECT_FALSE(c.row(large.id).failure);
  EXPECT_TRUE(c.isDownloaded(large));
  EXPECT_TRUE(c.isActive(large));
}

TEST(LocalModelDownloadController, DeletingHandsTheChoiceBackAndChecksTheDisksAgain) {
  Recognition r;
  r.onDisk = {QStringLiteral("kb-whisper-small-int8")};
  r.sessionModel = QStringLiteral("kb-whisper-small-int8");
  LocalModelDownloadController c(QStringLiteral("sv"), r.services());
  runTask(c.bootstrap());
  const WhisperModel small = model("kb-whisper-small-int8");
  ASSERT_TRUE(c.isActive(small));
  runTask(c.deleteModel(small));
  EXPECT_EQ(r.deleted, QStringList{small.id});
  EXPECT_EQ(r.handedBack, QStringList{small.id});
  EXPECT_FALSE(c.isDownloaded(small));
  EXPECT_FALSE(c.isActive(small));
  EXPECT_EQ(c.activeModelId(), std::nullopt);
}

TEST(LocalModelDownloadController, ACardGoneDuringADownloadLetsItFinishWithoutApplyingIt) {
  Recognition r;
  auto c = std::make_unique<LocalModelDownloadController>(QStringLiteral("en"), r.services());
  runTask(c->bootstrap());
  r.gate = std::make_shared<QPromise<void>>();
  r.gate->start();
  const WhisperModel turbo = model("whisper-turbo-int8");
  detach(c->download(turbo), "test: download");
  ASSERT_EQ(r.downloads.size(), 1u);
  c.reset();
  r.lastProgress(0.5);  // a report after the card went changes nothing
  r.gate->finish();
  EXPECT_TRUE(spinUntil([&] { return r.onDisk.contains(turbo.id); }));
}

}  // namespace local_model_download_controller_test
