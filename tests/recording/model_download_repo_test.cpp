/*
 * Runs the model downloader against a scripted local HTTP server and a temporary folder, and
 * checks both what was asked for and what is left on disk. A test sets the server's answers, runs
 * the download to its end, then compares the request list, the reported progress and the files.
 * The server keeps its requests for the whole test, so checks made after several downloads use
 * running totals or differences. Failures are provoked by short bodies, bad statuses, stalls and a
 * disk that fills up, and most of these tests also check that no part file remains. The writer and
 * the size labels are tested without the server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>

#include "base/errors/argument_error.h"
#include "cloud/http/http_exchange.h"
#include "recording/model_download_repo.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace model_download_repo_test {

namespace {

// Fills the bytes with a pattern that starts 7, 38, 69 and repeats only after 251 bytes. As 251 is
// prime, the pattern does not line up with the usual buffer sizes, so a piece lost, doubled or out
// of place shows when the contents are compared.
QByteArray patterned(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
  return bytes;
}

// ASSERT_TRUE leaves only this helper and needs it to return void; the calling test goes on after
// a failed open. The file is closed, and so written out, when `file` goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A missing file and an empty one both read as empty, so tests that expect no file ask
// QFile::exists instead.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A disk with `freeBytes` left: writes go to the real file until the space is used up, then fail
// as the file system does when the disk is full (ENOSPC; the native writer's own error for it is
// shown against /dev/full below).
class NearlyFullDisk : public PartFileOpener {
 public:
  explicit NearlyFullDisk(qint64 freeBytes) : _free(freeBytes) {}
  std::unique_ptr<PartFileWriter> open(const QString& path) override {
    // Each opened file gets the full `freeBytes`: the space is counted per writer and not shared
    // between files.
    return std::make_unique<Writer>(_real.open(path), path, _free);
  }

 private:
  class Writer : public PartFileWriter {
   public:
    Writer(std::unique_ptr<PartFileWriter> real, QString path, qint64 free)
        : _real(std::move(real)), _path(std::move(path)), _free(free) {}
    void write(const QByteArray& bytes) override {
      // The room left follows from what the real writer has taken so far. With 300000 bytes free
      // and 250000 written, a piece of 100000 puts 50000 on disk and then throws, so the
      // downloader is left with a partly written file to remove.
      const qint64 room = _free - _real->bytesWritten();
      if (bytes.size() <= room) {
        _real->write(bytes);
        return;
      }
      _real->write(bytes.left(room));
      throw FileSystemError::fromErrno(QStringLiteral("Write"), _path, ENOSPC);
    }
    void close() override { _real->close(); }
    qint64 bytesWritten() const override { return _real->bytesWritten(); }

   private:
    std::unique_ptr<PartFileWriter> _real;
    QString _path;
    qint64 _free;
  };
  NativePartFileOpener _real;
  qint64 _free;
};

// Gives each test a new folder and a new server, so no file or request carries over from another
// test.
class ModelDownloadTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a folder that
  // was not created.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Builds a repo that may talk to this test's server. Leaving `files` null makes the repo write
  // real files in its own way; a test passes an opener only to make writing fail.
  ModelDownloadRepo makeRepo(std::shared_ptr<PartFileOpener> files = nullptr,
                             std::chrono::milliseconds inactivityTimeout = std::chrono::seconds(30)) {
    ModelDownloadRepo::Options options;
    // The test server speaks plain http, which the repo refuses unless the origin is listed here.
    options.plainHttpLoopbackOrigins = {server.url(QStringLiteral("/"))};
    options.inactivityTimeout = inactivityTimeout;
    options.files = std::move(files);
    return ModelDownloadRepo(std::move(options));
  }
  QString url(const QString& path) const { return server.url(path).toString(); }
  QString path(const QString& name) const { return dir.filePath(name); }
  // Looks only at the top level of the folder, where the tests place their targets.
  bool partFilesLeft() const {
    return !QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
  }
  // Serves `body` at every path; redirects "/hop/<n>" to "/hop/<n-1>" and "/hop/0" to "/file".
  void serveWithHops(const QByteArray& body) {
    // The body is captured by value because the handler runs after this function has returned.
    server.setHandler([body](const RecordedRequest& request) {
      const QString p = request.path();
      if (p.startsWith(QLatin1String("/hop/"))) {
        // The number starts after the 5 characters of "/hop/". From "/hop/2" the way goes over
        // "/hop/1" and "/hop/0" to "/file", so a start at n gives n + 1 redirects.
        const int n = p.mid(5).toInt();
        const QByteArray next = n == 0 ? QByteArray("/file") : "/hop/" + QByteArray::number(n - 1);
        return ScriptedResponse{302, "moved", {{"Location", next}}};
      }
      return ScriptedResponse{200, body};
    });
  }

  QTemporaryDir dir;
  LoopbackHttpServer server;
};

}  // namespace

// For an expected size of 10000 the accepted range is 9900 to 10500, both ends included. Within it
// the file counts as complete without a look at its contents, unless the download is forced.
TEST_F(ModelDownloadTest, FilesWithinTheToleranceAreSkippedOthersFetchedAgain) {
  const QByteArray body = patterned(10000);
  server.setHandler([body](const RecordedRequest&) { return ScriptedResponse{200, body}; });
  const struct {
    qsizetype onDisk;  // -1: no file
    bool force;
    bool fetched;
  } cases[] = {
      {9900, false, false},   // 1 % short
      {9800, false, true},    // 2 % short
      {9899, false, true},    // just below the lower bound
      {10500, false, false},  // 5 % long
      {10501, false, true},   // just above the upper bound
      {10000, true, true},    // force fetches a complete file
      {-1, false, true},
  };
  ModelDownloadRepo repo = makeRepo();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "on disk " << c.onDisk << (c.force ? " forced" : ""));
    const QString target = path(QStringLiteral("model.onnx"));
    QFile::remove(target);
    // The filler differs from the served pattern, so a file that was fetched again can be told
    // from one left alone, even at the same size.
    if (c.onDisk >= 0) writeFile(target, QByteArray(c.onDisk, 'x'));
    // The server's list grows over all the cases, so each case counts only the requests made since
    // this point.
    const qsizetype requestsBefore = server.requests().size();
    ModelDownloadTask task{url(QStringLiteral("/model.onnx")), target, 10000};
    runTask(repo.downloadAll({task}, QStringLiteral("Small"), nullptr, {.force = c.force}));
    EXPECT_EQ(server.requests().size() - requestsBefore, c.fetched ? 1 : 0);
    EXPECT_EQ(readFile(target).size(), c.fetched ? 10000 : c.onDisk);
    if (c.fetched) {
      EXPECT_EQ(readFile(target), body);
    }
    EXPECT_FALSE(partFilesLeft());
  }
}

TEST_F(ModelDownloadTest, ProgressCoversTheWholeListAndEndsAtOne) {
  // The second file is larger than one piece written to disk, so it arrives in several.
  const QByteArray second = patterned(600000);
  // The same answer is given at every path, so only the size of `a.bin` on disk keeps it from
  // being fetched.
  server.setHandler([second](const RecordedRequest&) { return ScriptedResponse{200, second}; });
  writeFile(path(QStringLiteral("a.bin")), QByteArray(200000, 'a'));  // complete: skipped
  const QList<ModelDownloadTask> tasks{{url(QStringLiteral("/a.bin")), path(QStringLiteral("a.bin")), 200000},
                                       {url(QStringLiteral("/b.bin")), path(QStringLiteral("b.bin")), 600000}};
  QList<double> progress;
  runTask(makeRepo().downloadAll(tasks, QStringLiteral("Model"), [&](double f) { progress << f; }));

  // At least one report for the skipped file, one while the second arrives, and one at the end.
  ASSERT_GE(progress.size(), 3);
  // The share is measured in bytes, not in files: 200000 of 800000 is 0.25, where one file of two
  // would be 0.5.
  EXPECT_DOUBLE_EQ(progress.first(), 0.25) << "the skipped file counts at once";
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double f) { return f > 0.25 && f < 1.0; }))
      << "the fetched file moves the bar while it arrives";
}

TEST_F(ModelDownloadTest, WithoutContentLengthTheCatalogueSizeMeasuresProgressAndRefusesABodyCutShort) {
  ScriptedResponse response{200, patterned(2000)};
  response.omitContentLength = true;
  server.enqueue(response);
  QList<double> progress;
  const QString target = path(QStringLiteral("tokens.txt"));
  try {
    // The closing report of 1.0 is switched off, so the last value seen is one measured from the
    // bytes that arrived.
    runTask(makeRepo().downloadAll({{url(QStringLiteral("/tokens.txt")), target, 4000}}, QStringLiteral("Small"),
                                   [&](double f) { progress << f; }, {.emitFinalProgress = false}));
    FAIL() << "a body of half the expected size was taken as the file";
  } catch (const ModelDownloadError& error) {
    EXPECT_EQ(error.kind(), ModelDownloadError::Kind::incomplete);
    // "about" belongs to a size taken from the catalogue. When the server states a length, the
    // message gives it as exact, as in the test of a body cut after 400 bytes.
    EXPECT_EQ(error.message(), "Download " + url(QStringLiteral("/tokens.txt")) + " ended at 2000 of about 4000 bytes");
  }
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 0.5) << "2000 bytes of the 4000 the catalogue expects";
  EXPECT_FALSE(QFile::exists(target)) << "a file cut short never takes its final name";
  EXPECT_FALSE(partFilesLeft());

  // A whole body without a stated length is moved into place.
  ScriptedResponse whole{200, patterned(4000)};
  // The same missing length is no error in itself: the size now matches the catalogue, so the file
  // is accepted.
  whole.omitContentLength = true;
  server.enqueue(whole);
  runTask(makeRepo().downloadAll({{url(QStringLiteral("/tokens.txt")), target, 4000}}, QStringLiteral("Small"), nullptr));
  EXPECT_EQ(readFile(target), patterned(4000));
}

TEST_F(ModelDownloadTest, FiveRedirectsAreFollowedASixthIsRefused) {
  const QByteArray body = patterned(500);
  serveWithHops(body);
  ModelDownloadRepo repo = makeRepo();

  const QString target = path(QStringLiteral("five.bin"));
  runTask(repo.downloadFile(url(QStringLiteral("/hop/4")), target, 500, nullptr));
  // Hops 4, 3, 2, 1 and 0 each redirect, which makes five, and the sixth request fetches "/file".
  EXPECT_EQ(server.requests().size(), 6);
  EXPECT_EQ(server.requests().last().path(), "/file");
  EXPECT_EQ(readFile(target), body);

  const QString tooFar = url(QStringLiteral("/hop/5"));
  try {
    runTask(repo.downloadFile(tooFar, path(QStringLiteral("six.bin")), 500, nullptr));
    FAIL() << "six redirects were followed";
  } catch (const ModelDownloadError& error) {
    // The message names the address the caller asked for, not the hop at which the limit was
    // reached.
    EXPECT_EQ(error.message(), "Too many redirects for " + tooFar);
  }
  // The 6 requests of the first download are included. The second asks hops 5 to 0, and the answer
  // of hop 0 is the sixth redirect, so "/file" is not asked again.
  EXPECT_EQ(server.requests().size(), 12) << "six requests, the sixth redirect not followed";
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("six.bin"))));
  EXPECT_FALSE(partFilesLeft());
}

TEST_F(ModelDownloadTest, ARelativeLocationIsResolvedAgainstTheAddressThatGaveIt) {
  server.setHandler([](const RecordedRequest& request) {
    // "../v2/model.onnx" leaves the folder "/models/v1/" and leads to "/models/v2/model.onnx".
    if (request.path() == "/models/v1/start") return ScriptedResponse{301, {}, {{"Location", "../v2/model.onnx"}}};
    if (request.path() == "/models/v2/model.onnx") return ScriptedResponse{200, "weights"};
    // A wrongly resolved address ends here, and the 404 fails the download.
    return ScriptedResponse{404, {}};
  });
  const QString target = path(QStringLiteral("model.onnx"));
  runTask(makeRepo().downloadFile(url(QStringLiteral("/models/v1/start")), target, 7, nullptr));
  EXPECT_EQ(readFile(target), "weights");
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[1].path(), "/models/v2/model.onnx");
}

TEST_F(ModelDownloadTest, OnlyHttpsIsFetchedBesidesTheConfiguredLoopbackOrigin) {
  // Without the loopback origin configured, the plain-http address is not even asked.
  const QString plain = url(QStringLiteral("/model.onnx"));
  // A repo made with default options has no plain-http exceptions. It must refuse before
  // connecting, which the empty request list shows.
  EXPECT_THROW(runTask(ModelDownloadRepo().downloadFile(plain, path(QStringLiteral("a")), 1, nullptr)),
               ModelDownloadError);
  EXPECT_TRUE(server.requests().isEmpty());

  // A redirect from the allowed origin to another plain-http origin is refused, including the same
  // port under another host name.
  const QString otherOrigin = QStringLiteral("http://localhost:%1/model.onnx").arg(server.port());
  server.setHandler([otherOrigin](const RecordedRequest&) {
    return ScriptedResponse{302, {}, {{"Location", otherOrigin.toUtf8()}}};
  });
  try {
    runTask(makeRepo().downloadFile(url(QStringLiteral("/start")), path(QStringLiteral("b")), 1, nullptr));
    FAIL() << "the redirect to plain http was followed";
  } catch (const ModelDownloadError& error) {
    EXPECT_TRUE(error.message().contains("refused a redirect to http://localhost")) << error.message().toStdString();
  }
  // The one request is the start. The redirect leads back to this same server under another name,
  // so following it would have been recorded as a second request.
  EXPECT_EQ(server.requests().size(), 1);

  // Only loopback servers can be configured as plain-http exceptions.
  ModelDownloadRepo::Options options;
  options.plainHttpLoopbackOrigins = {QUrl(QStringLiteral("http://models.example.com"))};
  // The constructor itself refuses the origin, before any download. The braces matter: with round
  // brackets the statement would declare a new variable called `options` instead of passing this
  // one.
  EXPECT_THROW(ModelDownloadRepo{options}, ArgumentError);
  // Here the host is a loopback address but the scheme is not http, so both parts have to be
  // right.
  options.plainHttpLoopbackOrigins = {QUrl(QStringLiteral("ftp://127.0.0.1:21"))};
  EXPECT_THROW(ModelDownloadRepo{options}, ArgumentError);
}

TEST_F(ModelDownloadTest, FailuresLeaveNeitherThePartFileNorTheFinalFile) {
  const QString target = path(QStringLiteral("model.onnx"));
  ModelDownloadRepo repo = makeRepo();

  // A body that ends before the stated length.
  ScriptedResponse cut{200, patterned(1000)};
  // The answer states 1000 bytes and the connection ends after 400.
  cut.cutAfterBytes = 400;
  server.enqueue(cut);
  const QString cutUrl = url(QStringLiteral("/cut"));
  try {
    runTask(repo.downloadFile(cutUrl, target, 1000, nullptr));
    FAIL() << "a short body was accepted";
  } catch (const ModelDownloadError& error) {
    EXPECT_EQ(error.message(), "Download " + cutUrl + " ended at 400 of 1000 bytes");
    EXPECT_EQ(error.kind(), ModelDownloadError::Kind::incomplete);
  }
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(partFilesLeft());

  // A status other than 200, also after a redirect.
  const struct {
    int status;
  } statuses[] = {{404}, {500}, {206}};
  // Each round queues two answers, taken in order: the redirect, then the status under test. 206
  // is a success code in HTTP, but it stands for a part of the file, so it is refused like an
  // error.
  for (const auto& c : statuses) {
    server.enqueue(ScriptedResponse{302, {}, {{"Location", "/final"}}});
    server.enqueue(ScriptedResponse{c.status, "nope"});
    const QString statusUrl = url(QStringLiteral("/status"));
    try {
      runTask(repo.downloadFile(statusUrl, target, 4, nullptr));
      // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and skip the
      // remaining statuses.
      ADD_FAILURE() << "HTTP " << c.status << " was accepted";
    } catch (const ModelDownloadError& error) {
      // Although the status came from "/final", the message gives the address first asked for.
      EXPECT_EQ(error.message(), QStringLiteral("Download %1 failed: HTTP %2").arg(statusUrl).arg(c.status));
      EXPECT_EQ(error.kind(), ModelDownloadError::Kind::refused);
    }
    EXPECT_FALSE(QFile::exists(target));
  }
}

TEST_F(ModelDownloadTest, ADiskThatFillsWhileWritingGivesNotEnoughStorage) {
  server.setHandler([](const RecordedRequest&) { return ScriptedResponse{200, patterned(600000)}; });
  writeFile(path(QStringLiteral("encoder.onnx")), QByteArray(700000, 'e'));  // complete: stays
  const QString decoder = path(QStringLiteral("decoder.onnx"));
  const QList<ModelDownloadTask> tasks{{url(QStringLiteral("/e")), path(QStringLiteral("encoder.onnx")), 700000},
                                       {url(QStringLiteral("/d")), decoder, 600000}};
  try {
    // The encoder already has its expected size and is skipped, so only the decoder meets the full
    // disk, after 300000 of its 600000 bytes.
    runTask(makeRepo(std::make_shared<NearlyFullDisk>(300000)).downloadAll(tasks, QStringLiteral("Medium"), nullptr));
    FAIL() << "the full disk went unnoticed";
  } catch (const NotEnoughStorageException& error) {
    // The error names the file that did not fit, not the "Medium" label given for the whole list.
    EXPECT_EQ(error.label(), "decoder.onnx");
    EXPECT_EQ(error.neededBytes(), 600000);
    EXPECT_EQ(error.freeBytes(), 300000);
    // Sizes are rounded to whole megabytes of 1048576 bytes: 600000 is 0.57 and becomes 1, 300000
    // is 0.29 and becomes 0.
    EXPECT_EQ(error.message(), "Not enough storage to download decoder.onnx - needs ~1 MB, only 0 MB free.");
  }
  EXPECT_FALSE(QFile::exists(decoder));
  EXPECT_FALSE(partFilesLeft());
  EXPECT_EQ(QFileInfo(path(QStringLiteral("encoder.onnx"))).size(), 700000) << "a file completed earlier stays";
}

// On Linux /dev/full can be opened like a file but answers each write with "no space left", so the
// real writer's error can be seen without filling a disk.
TEST(PartFileWriter, TheNativeWriterReportsAFullDiskAndOtherErrorsAsTheSystemGivesThem) {
  if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  NativePartFileOpener files;
  std::unique_ptr<PartFileWriter> full = files.open(QStringLiteral("/dev/full"));
  try {
    // The error has to come from this call: a writer that held the bytes back until the close
    // would reach FAIL.
    full->write(QByteArray(4096, 'x'));
    FAIL() << "a write to /dev/full succeeded";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.osErrorCode(), 28);
    EXPECT_TRUE(error.isDiskFull()) << error.message().toStdString();
  }

  try {
    files.open(QStringLiteral("/nonexistent-folder-for-this-test/model.onnx.part"));
    FAIL() << "a file was opened in a missing folder";
  } catch (const FileSystemError& error) {
    // Opening in a missing folder fails at the open, and the error keeps the system's code without
    // being taken for a full disk.
    EXPECT_EQ(error.osErrorCode(), ENOENT);
    EXPECT_FALSE(error.isDiskFull());
  }
  // An error carrying code 112 has to count as a full disk too, besides the 28 seen above.
  EXPECT_TRUE(FileSystemError(QStringLiteral("Write"), QStringLiteral("p"), 112, QStringLiteral("No space left"))
                  .isDiskFull());
}

TEST_F(ModelDownloadTest, OtherFileErrorsPassOnUnchanged) {
  server.setHandler([](const RecordedRequest&) { return ScriptedResponse{200, "data"}; });
  const QString target = path(QStringLiteral("missing-folder/model.onnx"));
  // The repo does not create the missing folder. The error keeps its own type, since only a full
  // disk is turned into NotEnoughStorageException.
  EXPECT_THROW(runTask(makeRepo().downloadFile(url(QStringLiteral("/m")), target, 4, nullptr)), FileSystemError);
}

TEST_F(ModelDownloadTest, ATransferThatStallsFailsAfterTheInactivityTimeOut) {
  ScriptedResponse stalls{200, patterned(4000)};
  stalls.trickleChunks = 4;
  // The wait is far longer than the 300 ms limit set below, so the repo's own time-out has to end
  // the transfer. The default of 30 seconds would only make the test slower.
  stalls.trickleIntervalMs = 60000;  // the first piece would come after a minute
  server.enqueue(stalls);
  const QString target = path(QStringLiteral("stalled.onnx"));
  try {
    runTask(makeRepo(nullptr, std::chrono::milliseconds(300)).downloadFile(url(QStringLiteral("/s")), target, 4000, nullptr));
    FAIL() << "a stalled transfer never ended";
  } catch (const HttpTransportException& error) {
    // The stall is told as a transport time-out, not as an incomplete body, although nothing of
    // the file arrived.
    EXPECT_TRUE(error.isTimeout()) << error.message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(partFilesLeft());
}

TEST_F(ModelDownloadTest, TheEventLoopKeepsTurningWhileALargeFileArrives) {
  const qsizetype size = 48 * 1024 * 1024;
  const QByteArray body = patterned(size);
  server.setHandler([body](const RecordedRequest&) { return ScriptedResponse{200, body}; });

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  // A timer with interval 0 fires on each turn of the event loop, so `ticks` shows how often other
  // work got its chance.
  ticker.start(0);
  QList<int> ticksAtProgress;
  const QString target = path(QStringLiteral("large.onnx"));
  // Notes the tick count at each progress report. If the download held the loop from the first
  // piece to the last, all the notes would be equal.
  runTask(makeRepo().downloadFile(url(QStringLiteral("/large")), target, size,
                                  [&](double) { ticksAtProgress << ticks; }),
          120000);
  ticker.stop();

  ASSERT_GT(ticksAtProgress.size(), 20) << "the body is written in many pieces";
  EXPECT_GE(ticksAtProgress.last() - ticksAtProgress.first(), 10)
      << "other work of the event loop ran between the pieces";
  EXPECT_EQ(QFileInfo(target).size(), size);
}

// The unit is chosen from the exact byte count, before rounding. One byte below 1000 * 1048576
// still reads "1000 MB"; at that size the label changes to 1048576000 / 1073741824 = 0.98 GB. Half
// a megabyte, 524288 bytes, rounds up to 1 MB, and one byte less gives 0.
TEST(ModelDownloadSizeLabel, WholeMegabytesBelowAThousandThenGigabytes) {
  const struct {
    qint64 bytes;
    const char* label;
  } cases[] = {
      {0, "0 MB"},
      {524287, "0 MB"},
      {524288, "1 MB"},
      {1048575999, "1000 MB"},
      {1048576000, "0.98 GB"},
      {112413422 + 262200764 + 816730, "358 MB"},     // the three files of kb-whisper-small-int8
      {766590129 + 1008196358 + 816730, "1.65 GB"},   // kb-whisper-large-int8
  };
  for (const auto& c : cases) EXPECT_EQ(modelDownloadSizeLabel(c.bytes), c.label) << c.bytes;

  // The message stays in megabytes even above a thousand, unlike the label. 1990197102 bytes are
  // just under 1898 MB, so the figure is rounded and not cut off.
  EXPECT_EQ(NotEnoughStorageException(1990197102, 524288000, QStringLiteral("Medium")).message(),
            "Not enough storage to download Medium - needs ~1898 MB, only 500 MB free.");
}

}  // namespace model_download_repo_test
