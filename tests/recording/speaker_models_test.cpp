/*
 * Checks how a speaker model is looked up, fetched and kept on disk, and how the user's own
 * threshold is stored. The lookups run against the built-in catalogue. The download test takes a
 * catalogue entry, points it at a loopback server and follows it from the folder path through the
 * request to the file, then shortens the file to see when it is fetched again. The threshold test
 * writes through the repository and also straight into in-memory preferences, to cover values that
 * the repository would not have written.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/errors/format_error.h"
#include "base/prefs/prefs_keys.h"
#include "recording/speaker_models.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace speaker_models_test {

TEST(SpeakerModelRegistry, LookUpAndDefault) {
  // Asserted, not just expected, because the tests below read the entry at index 1.
  ASSERT_EQ(SpeakerModelRegistry::all().size(), 2);
  EXPECT_EQ(SpeakerModelRegistry::byIdOrDefault(std::nullopt).id, "speaker-titanet-small");
  // An id that the catalogue lacks gives the default model instead of failing; tryById is the
  // lookup that reports a miss.
  EXPECT_EQ(SpeakerModelRegistry::byIdOrDefault(QStringLiteral("speaker-ecapa")).id, "speaker-titanet-small");
  EXPECT_EQ(SpeakerModelRegistry::byIdOrDefault(QStringLiteral("speaker-wespeaker-campp")).displayName,
            "CAM++ (WeSpeaker)");
  const auto campp = SpeakerModelRegistry::tryById(QStringLiteral("speaker-wespeaker-campp"));
  ASSERT_TRUE(campp);
  EXPECT_EQ(*campp, SpeakerModelRegistry::all().at(1));
  EXPECT_TRUE(campp->url.endsWith("/wespeaker_en_voxceleb_CAM%2B%2B.onnx")) << campp->url.toStdString();
  EXPECT_FALSE(SpeakerModelRegistry::tryById(std::nullopt));
  EXPECT_FALSE(SpeakerModelRegistry::tryById(QStringLiteral("")));
}

TEST(SpeakerModelRepo, FilesDownloadsAndThePercentEncodedAddress) {
  QTemporaryDir support;
  LoopbackHttpServer server;
  ModelDownloadRepo::Options options;
  // The test server speaks plain HTTP, so its origin has to be listed in the options for the
  // download.
  options.plainHttpLoopbackOrigins = {server.url(QStringLiteral("/"))};
  const QString folder = support.path();
  SpeakerModelRepo repo(ModelDownloadRepo(std::move(options)), [folder]() -> Task<QString> { co_return folder; });

  // A copy of the catalogue entry: only the address and the size change, so the folder still
  // follows from the real id.
  SpeakerEmbeddingModel model = SpeakerModelRegistry::all().at(1);
  model.url = server.url(QStringLiteral("/releases/wespeaker_en_voxceleb_CAM%2B%2B.onnx")).toString();
  // Must match the length of the body served below, since the size decides whether the file counts
  // as downloaded.
  model.sizeBytes = 2048;
  server.setHandler([](const RecordedRequest&) { return ScriptedResponse{200, QByteArray(2048, 's')}; });

  const QString path = runTask(repo.modelPath(model));
  // The folder comes from the id and the file name from the end of the address, with %2B decoded
  // to a plus sign.
  EXPECT_EQ(path, folder + "/speaker-models/speaker-wespeaker-campp/wespeaker_en_voxceleb_CAM++.onnx");
  EXPECT_TRUE(QFileInfo(folder + "/speaker-models/speaker-wespeaker-campp").isDir()) << "asking made the folder";
  // Asking for the path made the folder but no file, and the folder alone does not count.
  EXPECT_FALSE(runTask(repo.isDownloaded(model)));

  QList<double> progress;
  runTask(repo.download(model, [&](double f) { progress << f; }));
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].target, "/releases/wespeaker_en_voxceleb_CAM%2B%2B.onnx")
      << "the plus signs stay encoded on the wire";
  EXPECT_EQ(QFileInfo(path).size(), 2048);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);

  // A file cut short is not downloaded, and the download fetches it again; one within the
  // downloader's tolerance counts and is skipped.
  QFile::resize(path, 1);
  EXPECT_FALSE(runTask(repo.isDownloaded(model)));
  runTask(repo.download(model, nullptr));
  EXPECT_EQ(server.requests().size(), 2);
  EXPECT_EQ(QFileInfo(path).size(), 2048);
  // Eight bytes short of 2048 is about 0.4 % and passes, whereas the single byte above did not.
  QFile::resize(path, 2040);
  EXPECT_TRUE(runTask(repo.isDownloaded(model)));
  runTask(repo.download(model, nullptr));
  // The count is still 2, so the last download sent no request.
  EXPECT_EQ(server.requests().size(), 2);
}

TEST(SpeakerPreferencesRepo, ThresholdOverride) {
  MemoryPreferences prefs;
  SpeakerPreferencesRepo repo(prefs);
  EXPECT_FALSE(runTask(repo.readThresholdOverride()));
  runTask(repo.saveThresholdOverride(std::nullopt));  // nothing stored: still succeeds
  EXPECT_FALSE(prefs.contains(PrefsKeys::speakerThresholdOverride));

  runTask(repo.saveThresholdOverride(0.62));
  EXPECT_EQ(runTask(repo.readThresholdOverride()), 0.62);
  runTask(repo.saveThresholdOverride(std::nullopt));
  // Saving nothing removes the key instead of storing an empty value, so a later read finds no
  // override.
  EXPECT_FALSE(prefs.contains(PrefsKeys::speakerThresholdOverride));

  prefs.setString(PrefsKeys::speakerThresholdOverride, QStringLiteral("0.55"));  // as the settings file keeps it
  EXPECT_EQ(runTask(repo.readThresholdOverride()), 0.55);
  // Text that is no number, a bool and a list are refused. A plain QVariant conversion would turn
  // true into 1.0 and pass it off as a threshold.
  for (const QVariant& notANumber : {QVariant(QStringLiteral("high")), QVariant(true), QVariant(QStringList{"0.5"})}) {
    prefs.setValue(PrefsKeys::speakerThresholdOverride, notANumber);
    EXPECT_THROW(runTask(repo.readThresholdOverride()), TypeError) << notANumber.toString().toStdString();
  }
}

}  // namespace speaker_models_test
