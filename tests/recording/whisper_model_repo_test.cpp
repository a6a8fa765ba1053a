/*
 * Checks how a repository of speech model files decides that a model is present, reports its disk
 * use, deletes it and downloads it. The fixture gives each test its own temporary support folder
 * and a loopback HTTP server, and builds repositories that point at both. Tests of presence and
 * deletion lay out sparse files at the catalogue sizes, while download tests use a tiny model
 * whose base URL is the server. A handler must be installed with serve() before a download starts,
 * and the server's request log then shows which files were fetched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "recording/whisper_model_repo.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace whisper_model_repo_test {

namespace {

// Sets the file's length without writing its data (a sparse file), creating it when missing.
void resizeFile(const QString& path, qint64 length) {
  // ReadWrite keeps an existing file's content and creates a missing file, but not a missing
  // folder, so the folder has to exist first. A failed assertion here returns from this helper
  // only; the calling test is marked failed yet runs on.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
  ASSERT_TRUE(file.resize(length));
}

class WhisperModelRepoTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on an invalid
  // path.
  void SetUp() override { ASSERT_TRUE(support.isValid()); }

  // Each call gives an independent repository over the same folder and server, which lets a test
  // tell state held per repository from state on disk.
  WhisperModelRepo makeRepo() {
    ModelDownloadRepo::Options options;
    options.plainHttpLoopbackOrigins = {server.url(QStringLiteral("/"))};
    // The path is copied into the lambda, so the folder provider does not depend on the fixture
    // object.
    const QString folder = support.path();
    return WhisperModelRepo(ModelDownloadRepo(std::move(options)), [folder]() -> Task<QString> { co_return folder; });
  }
  QString modelFolder(const WhisperModel& model) const {
    return support.path() + QStringLiteral("/whisper-models/") + model.id;
  }
  // Lays the model's three files on disk at their catalogue sizes.
  void layDownComplete(const WhisperModel& model) {
    QDir().mkpath(modelFolder(model));
    const WhisperModelPaths paths = WhisperModelRepo::modelPathsInDirectory(model, modelFolder(model));
    resizeFile(paths.encoder, model.encoderBytes);
    resizeFile(paths.decoder, model.decoderBytes);
    resizeFile(paths.tokens, model.tokensBytes);
  }

  // A small model served by the loopback server: its files are the server's paths.
  WhisperModel servedModel() const {
    // A changed copy of a catalogue entry. The file names stay those of the catalogue, so the
    // handler and the expected request paths can be built from them; the id must be known to the
    // registry, as the result is dereferenced unchecked.
    WhisperModel model = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));
    // The id is also the folder name, so this model's files stay apart from those of the catalogue
    // model.
    model.id = QStringLiteral("test-model");
    model.baseUrl = server.url(QStringLiteral("/repo")).toString();
    model.encoderBytes = 3000;
    model.decoderBytes = 5000;
    model.tokensBytes = 100;
    return model;
  }
  // Serves each file of `model` at its catalogue size, the token table `tokensShortBy` bytes short.
  void serve(const WhisperModel& model, qsizetype tokensShortBy = 0) {
    // The model is captured by value because the handler stays in the server after the caller's
    // model may be gone. Matching uses the last path segment only: "/repo/x" is looked up as "x",
    // and an unknown name gets a 404.
    server.setHandler([model, tokensShortBy](const RecordedRequest& request) {
      const QString name = request.path().section(QLatin1Char('/'), -1);
      if (name == model.encoderFile) return ScriptedResponse{200, QByteArray(model.encoderBytes, 'e')};
      if (name == model.decoderFile) return ScriptedResponse{200, QByteArray(model.decoderBytes, 'd')};
      if (name == model.tokensFile) return ScriptedResponse{200, QByteArray(model.tokensBytes - tokensShortBy, 't')};
      return ScriptedResponse{404, {}};
    });
  }

  QTemporaryDir support;
  LoopbackHttpServer server;
};

// The real catalogue sizes run to hundreds of megabytes, which is why the tests lay these files
// down sparse.
const WhisperModel kSmall = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));

}  // namespace

// Only the decoder's length varies; the other two files stay exact, so each result depends on that
// one file.
TEST_F(WhisperModelRepoTest, AModelCountsAsDownloadedOnlyWithinTheSizeWindow) {
  WhisperModelRepo repo = makeRepo();
  layDownComplete(kSmall);
  const QString decoder = WhisperModelRepo::modelPathsInDirectory(kSmall, modelFolder(kSmall)).decoder;
  // The integer divisions cut downwards, which keeps the edge cases inside the window: 1 % is
  // 2622007, giving 259578757 bytes, and 5 % is 13110038, giving 275310802. At 1.1 % short the
  // length is 259316556, already too small.
  const qint64 size = kSmall.decoderBytes;  // 262200764
  const struct {
    const char* name;
    qint64 length;
    bool downloaded;
  } cases[] = {
      {"exact", size, true},
      {"1 % short", size - size / 100, true},
      {"1.1 % short", size - size * 11 / 1000, false},
      {"5 % long", size + size * 5 / 100, true},
      {"6 % long", size + size * 6 / 100, false},
      {"empty", 0, false},
  };
  for (const auto& c : cases) {
    resizeFile(decoder, c.length);
    EXPECT_EQ(runTask(repo.isDownloaded(kSmall)), c.downloaded) << c.name;
    // Disk use counts the decoder's actual length, not its catalogue size, and falls to zero as
    // soon as the model does not count as downloaded.
    EXPECT_EQ(runTask(repo.diskBytes(kSmall)),
              c.downloaded ? kSmall.encoderBytes + c.length + kSmall.tokensBytes : 0)
        << c.name;
  }
}

TEST_F(WhisperModelRepoTest, AMissingTokenTableMakesTheModelAbsent) {
  WhisperModelRepo repo = makeRepo();
  layDownComplete(kSmall);
  const WhisperModelPaths paths = WhisperModelRepo::modelPathsInDirectory(kSmall, modelFolder(kSmall));
  ASSERT_TRUE(QFile::remove(paths.tokens));
  EXPECT_FALSE(runTask(repo.isDownloaded(kSmall)));
  EXPECT_EQ(runTask(repo.diskBytes(kSmall)), 0) << "although two files lie on disk";
}

TEST_F(WhisperModelRepoTest, AskingLeavesAnEmptyFolderDeletingRemovesIt) {
  WhisperModelRepo repo = makeRepo();
  const WhisperModel medium = *WhisperModelRegistry::tryById(QStringLiteral("whisper-medium-int8"));
  // The query itself creates the model's folder, so a false answer still changes the disk.
  EXPECT_FALSE(runTask(repo.isDownloaded(medium)));
  EXPECT_TRUE(QDir(modelFolder(medium)).exists());
  EXPECT_TRUE(QDir(modelFolder(medium)).isEmpty());

  layDownComplete(kSmall);
  ASSERT_TRUE(runTask(repo.isDownloaded(kSmall)));
  runTask(repo.deleteDownloadedModel(kSmall));
  EXPECT_FALSE(QFileInfo::exists(modelFolder(kSmall)));
  EXPECT_FALSE(runTask(repo.isDownloaded(kSmall)));
  EXPECT_TRUE(QDir(modelFolder(kSmall)).isEmpty()) << "the query made the folder again, empty";

  runTask(repo.deleteDownloadedModel(medium));
  runTask(repo.deleteDownloadedModel(medium));  // nothing left to delete: no failure
  EXPECT_FALSE(QFileInfo::exists(modelFolder(medium)));
}

TEST_F(WhisperModelRepoTest, TheEarlierVersionsFolderIsRemovedOncePerRepository) {
  const QString legacy = WhisperModelRepo::legacyDirInSupportDirectory(support.path());
  EXPECT_EQ(legacy, support.path() + "/sherpa-onnx-whisper-base");
  QDir().mkpath(legacy + "/nested");
  // A file in a nested folder means that the removal has to be recursive.
  resizeFile(legacy + "/nested/base-encoder.onnx", 10);

  WhisperModelRepo repo = makeRepo();
  EXPECT_EQ(runTask(repo.modelsRoot()), support.path() + "/whisper-models");
  EXPECT_FALSE(QFileInfo::exists(legacy));

  // The folder is put back to show that the same repository does not look for it a second time.
  QDir().mkpath(legacy);
  runTask(repo.modelsRoot());
  EXPECT_TRUE(QFileInfo::exists(legacy)) << "handled by the first call only";
  WhisperModelRepo another = makeRepo();
  // A fresh repository does the cleanup again, here reached through a presence query instead of
  // modelsRoot().
  runTask(another.isDownloaded(kSmall));
  EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST_F(WhisperModelRepoTest, ADownloadFetchesTheThreeFilesAndEndsAtOne) {
  const WhisperModel model = servedModel();
  serve(model);
  WhisperModelRepo repo = makeRepo();
  QList<double> progress;
  runTask(repo.downloadModel(model, false, [&](double f) { progress << f; }));

  EXPECT_TRUE(runTask(repo.isDownloaded(model)));
  QStringList asked;
  for (const RecordedRequest& request : server.requests()) asked << request.path();
  EXPECT_EQ(asked, (QStringList{"/repo/" + model.encoderFile, "/repo/" + model.decoderFile, "/repo/" + model.tokensFile}));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  // Progress covers the whole download: it must not drop back when the next file begins.
  for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);

  // A damaged decoder: the next download fetches that file alone; `force` fetches all three.
  const WhisperModelPaths paths = runTask(repo.modelPaths(model));
  // 4000 of 5000 bytes is 20 % short, well outside the window.
  resizeFile(paths.decoder, 4000);
  ASSERT_FALSE(runTask(repo.isDownloaded(model)));
  runTask(repo.downloadModel(model, false, nullptr));
  // Three requests from the first download plus one for the decoder; the forced download below
  // adds three more, making seven.
  EXPECT_EQ(server.requests().size(), 4);
  EXPECT_EQ(server.requests().last().path(), "/repo/" + model.decoderFile);
  EXPECT_TRUE(runTask(repo.isDownloaded(model)));
  runTask(repo.downloadModel(model, true, nullptr));
  EXPECT_EQ(server.requests().size(), 7);
}

TEST_F(WhisperModelRepoTest, ADownloadThatLeavesAFileOutsideTheWindowFails) {
  const WhisperModel model = servedModel();
  serve(model, 50);  // the token table arrives whole by its own length, but half the catalogue size
  WhisperModelRepo repo = makeRepo();
  // Caught by hand because the error's kind is checked as well as its type.
  try {
    runTask(repo.downloadModel(model, false, nullptr));
    FAIL() << "an incomplete model was reported as downloaded";
  } catch (const ModelDownloadError& error) {
    EXPECT_EQ(error.kind(), ModelDownloadError::Kind::incomplete) << error.message().toStdString();
  }
  EXPECT_FALSE(runTask(repo.isDownloaded(model)));
  // Nothing of the wrong size is left under a model file's name.
  const WhisperModelPaths paths = runTask(repo.modelPaths(model));
  const std::pair<QString, qint64> files[] = {
      {paths.encoder, model.encoderBytes}, {paths.decoder, model.decoderBytes}, {paths.tokens, model.tokensBytes}};
  for (const auto& [file, expected] : files) {
    const QFileInfo info(file);
    // A file may be absent after the failure, but one that exists must have a fitting length.
    if (info.exists()) {
      EXPECT_TRUE(modelFileLengthFits(info.size(), expected)) << file.toStdString();
    }
  }
}

// No fixture is needed: these static functions only compute paths, tasks and sizes, and the folder
// named here need not exist.
TEST(WhisperModelRepoPlain, TasksAndNeededBytes) {
  const WhisperModelPaths paths = WhisperModelRepo::modelPathsInDirectory(kSmall, "/s/whisper-models/kb-whisper-small-int8");
  EXPECT_EQ(paths.all(), (QStringList{"/s/whisper-models/kb-whisper-small-int8/kb-whisper-small-encoder.int8.onnx",
                                      "/s/whisper-models/kb-whisper-small-int8/kb-whisper-small-decoder.int8.onnx",
                                      "/s/whisper-models/kb-whisper-small-int8/kb-whisper-small-tokens.txt"}));
  const QList<ModelDownloadTask> tasks = WhisperModelRepo::downloadTasksForPaths(kSmall, paths);
  ASSERT_EQ(tasks.size(), 3);
  EXPECT_EQ(tasks[0].url, kSmall.baseUrl + "/kb-whisper-small-encoder.int8.onnx");
  // The tasks come in the order encoder, decoder, tokens, the same order in which the download
  // test sees the requests arrive.
  EXPECT_EQ(tasks[2].path, paths.tokens);
  EXPECT_EQ(tasks[1].expectedBytes, 262200764);
  EXPECT_EQ(WhisperModelRepo::neededBytesWithSafetyMargin(kSmall), 394202461);  // 375430916 × 1.05, cut
}

}  // namespace whisper_model_repo_test
