// Where the voice-activity model comes from: the shipped asset, copied to the support folder once
// and again when the copy is gone or has the wrong size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "recording/vad_model_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace vad_model_repo_test {

namespace {

// Taking the path by value puts a copy in the coroutine frame, so it stays valid however late the
// task runs.
Task<QString> folderTask(QString path) { co_return path; }

// The lambda captures the folder by copy because the returned repository outlives this call and
// may ask for the folder several times.
VadModelRepo repoIn(const QString& folder, const QString& asset = VadModelRepo::assetPath()) {
  return VadModelRepo([folder] { return folderTask(folder); }, asset);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper alone, so the calling test continues after a failed open.
// The bytes are on disk when the helper returns, since the QFile destructor closes the file.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(VadModelRepo, TheModelFileLiesInTheSupportFolder) {
  EXPECT_EQ(VadModelRepo::modelFileInSupportDirectory("/data/support"), "/data/support/silero_vad.onnx");
}

TEST(VadModelRepo, TheShippedAssetIsTheSileroModelTheLibraryAccepts) {
  // QFileInfo reports size 0 for a file that does not exist, so a missing asset fails here too.
  EXPECT_EQ(QFileInfo(VadModelRepo::assetPath()).size(), VadModelRepo::kModelBytes);
}

TEST(VadModelRepo, TheAssetIsCopiedOnceAndAgainAfterTheCopyWasDeleted) {
  QTemporaryDir support;
  const VadModelRepo repo = repoIn(support.path());
  const QByteArray asset = readAll(VadModelRepo::assetPath());

  const QString path = runTask(repo.ensureLocalModelPath());
  EXPECT_EQ(path, support.path() + "/silero_vad.onnx");
  EXPECT_EQ(readAll(path), asset);

  // A copy of the right size is used as it is.
  QByteArray marked = asset;
  // Flipping bits in one byte keeps the size but makes the copy distinguishable from the asset. If
  // the next call copied again, the mark would vanish; after the deletion below, it has to.
  marked[100] = char(marked[100] ^ 0x5a);
  writeFile(path, marked);
  EXPECT_EQ(runTask(repo.ensureLocalModelPath()), path);
  EXPECT_EQ(readAll(path), marked);

  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(runTask(repo.ensureLocalModelPath()), path);
  EXPECT_EQ(readAll(path), asset);
}

TEST(VadModelRepo, ACopyOfAnotherSizeIsReplaced) {
  QTemporaryDir support;
  const VadModelRepo repo = repoIn(support.path());
  const QString path = VadModelRepo::modelFileInSupportDirectory(support.path());
  writeFile(path, QByteArray(1234, 'x'));
  EXPECT_EQ(runTask(repo.ensureLocalModelPath()), path);
  EXPECT_EQ(readAll(path), readAll(VadModelRepo::assetPath()));
  // Listing the whole folder also catches leftovers under other names, which comparing the model's
  // bytes would miss.
  EXPECT_EQ(QDir(support.path()).entryList(QDir::Files), QStringList{"silero_vad.onnx"}) << "no temporary file left";
}

TEST(VadModelRepo, CopyFailuresPassOn) {
  QTemporaryDir support;
  try {
    // The temporary repository lives until the end of the full expression, so it still exists
    // while runTask drives its task.
    runTask(repoIn(support.path(), support.filePath("no-such-asset.onnx")).ensureLocalModelPath());
    ADD_FAILURE() << "a missing asset was copied";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().startsWith("The voice-activity model asset ")) << e.message().toStdString();
  }

  // A plain file in place of the folder makes the write fail whatever rights the test runs with,
  // which a read-only folder would not do for root.
  const QString notAFolder = support.filePath("file");
  writeFile(notAFolder, "x");
  try {
    runTask(repoIn(notAFolder).ensureLocalModelPath());
    ADD_FAILURE() << "the model was written below a file";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().startsWith("The voice-activity model cannot be written to ")) << e.message().toStdString();
  }
}

}  // namespace vad_model_repo_test
