// The scans repository's request, answer, header and id formats, where the signed PUT may go, and
// the camera it picks.
#include <gtest/gtest.h>

#include "base/errors/argument_error.h"
#include "base/errors/format_error.h"
#include "base/time/app_clock.h"
#include "scans/scans_repo.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scans_repo_formats_test {

namespace {

// Checks, without network or database, the ids that PendingScanIds hands out and the static
// ScansRepo helpers that build, parse and vet upload data. The id test runs on a replaced clock,
// so setting _now before a call to next() decides which string must come out. The URL and camera
// tests are tables whose rows each go through one static function. localAt takes the microseconds
// apart because QTime ends at milliseconds.
PreciseDateTime localAt(int ms, int micros) {
  return PreciseDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, ms), Qt::LocalTime), micros);
}

class PendingScanIdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda reads _now at each call, so assigning the field moves the clock. It holds this,
    // so TearDown has to remove it before the fixture goes.
    AppClock::setPreciseNowForTesting([this] { return _now; });
  }
  void TearDown() override { AppClock::setPreciseNowForTesting({}); }
  PreciseDateTime _now = localAt(123, 0);
};

}  // namespace

TEST_F(PendingScanIdsTest, NamedByTheLocalTimeAndNeverTwiceTheSame) {
  PendingScanIds ids;
  EXPECT_EQ(ids.next(), "2025-03-07T14:05:09.123");
  // A second upload in the same tick, and one after the clock stepped back, move on by a microsecond.
  EXPECT_EQ(ids.next(), "2025-03-07T14:05:09.123001");
  // The clock is now behind the last id, so the next one is .123001 plus one microsecond.
  _now = localAt(122, 0);
  EXPECT_EQ(ids.next(), "2025-03-07T14:05:09.123002");
  _now = localAt(123, 456);
  EXPECT_EQ(ids.next(), "2025-03-07T14:05:09.123456");
  _now = localAt(999, 999);
  EXPECT_EQ(ids.next(), "2025-03-07T14:05:09.999999");
  // One microsecond after .999999 carries into the next second, and a zero microsecond part is
  // left out of the text.
  EXPECT_EQ(ids.next(), "2025-03-07T14:05:10.000");
}

TEST(ScansRepoFormats, SignedUploadRequestAnswerAndHeaders) {
  EXPECT_EQ(ScansRepo::signedUploadPayload(), R"({"contentType":"image/jpeg","ext":"jpg"})");

  const SignedScanUpload upload =
      ScansRepo::parseSignedUploadResponse(R"({"uploadUrl":"https://s.example/put?sig=1","gsUri":"gs://b/u1/x.jpg"})");
  EXPECT_EQ(upload.uploadUrl, "https://s.example/put?sig=1");
  EXPECT_EQ(upload.gsUri, "gs://b/u1/x.jpg");
  for (const char* bad : {"[]", "not json", R"({"uploadUrl":"https://s/x"})", R"({"uploadUrl":"https://s/x","gsUri":7})",
                          R"({"uploadUrl":null,"gsUri":"gs://b/x"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ScansRepo::parseSignedUploadResponse(bad), FormatError);
  }

  const QList<QPair<QByteArray, QByteArray>> expected{
      {"Content-Type", "image/jpeg"}, {"x-goog-meta-uploadedBy", "u1"}, {"x-goog-meta-source", "camera"}};
  EXPECT_EQ(ScansRepo::signedPutHeaders("u1"), expected);
}

TEST(ScansRepoFormats, TheSignedPutGoesOnlyToHttps) {
  struct Case {
    const char* url;
    bool loopbackAllowed;
    bool accepted;
  };
  const Case cases[] = {
      {"https://storage.example/b/x.jpg?X-Signature=abc", false, true},
      {"HTTPS://storage.example/x", false, true},
      {"http://storage.example/x", false, false},
      {"http://127.0.0.1:9000/x", false, false},
      {"http://127.0.0.1:9000/x", true, true},
      {"http://[::1]:9000/x", true, true},
      {"http://storage.example/x", true, false},
      {"file:///etc/passwd", true, false},
      {"ftp://storage.example/x", false, false},
      {"https:///x", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The flag fills the first member of Options by position, so a member put ahead of it would
    // change what this sets.
    const ScansRepo::Options options{c.loopbackAllowed};
    if (c.accepted) {
      EXPECT_NO_THROW(ScansRepo::checkedUploadUrl(c.url, options));
    } else {
      // The message is inspected as well as the type: it must not repeat the host of the refused
      // address.
      try {
        ScansRepo::checkedUploadUrl(c.url, options);
        ADD_FAILURE() << "accepted";
      } catch (const ArgumentError& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains("storage.example")) << e.what();
      }
    }
  }
}

TEST(ScansRepoFormats, CameraChoice) {
  const ScanCamera front{"f", "Front", ScanCameraLensDirection::front};
  const ScanCamera back{"b", "Back", ScanCameraLensDirection::back};
  const ScanCamera external{"e", "USB", ScanCameraLensDirection::external};
  struct Case {
    QList<ScanCamera> cameras;
    std::optional<ScanCamera> chosen;
  };
  // A back camera wins wherever it stands; without one the first in the list is taken, so swapping
  // front and external swaps the answer.
  const Case cases[] = {
      {{front, back, external}, back},
      {{front, external}, front},
      {{external, front}, external},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScansRepo::preferredDocumentCamera(c.cameras), c.chosen);
  }
}

}  // namespace scans_repo_formats_test
