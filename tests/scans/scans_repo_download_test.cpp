// Download URLs of scanned pictures from their gs:// addresses, against the storage fake.
#include <gtest/gtest.h>

#include "scans/scans_repo.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scans_repo_download_test {

TEST(ScansRepoDownload, ResolvesAGsUriAndFailsOnAMalformedOne) {
  StorageTestEnv env;
  env.fake.putObject(env.bucket(), "users/u1/scans/a.jpg", "JPEG", "image/jpeg");
  env.fake.setDownloadTokens(env.bucket(), "users/u1/scans/a.jpg", "tok-a");
  for (const bool rest : {false, true}) {
    SCOPED_TRACE(rest ? "REST" : "storage client");
    ScansRepo::Options options;
    options.storage = env.client.get();
    options.storageRest = env.rest.get();
    options.useCloudSdk = [rest] { return !rest; };
    const ScansRepo repo(std::move(options));

    EXPECT_EQ(runTask(repo.downloadUrlForGsUri("gs://test-bucket/users/u1/scans/a.jpg")),
              env.fake.origin() + "/v0/b/test-bucket/o/users%2Fu1%2Fscans%2Fa.jpg?alt=media&token=tok-a");
    for (const char* bad : {"gs://", "not a uri", "gs://test-bucket/users/u1/scans/missing.jpg"}) {
      SCOPED_TRACE(bad);
      EXPECT_ANY_THROW(runTask(repo.downloadUrlForGsUri(bad)));
    }
  }
}

}  // namespace scans_repo_download_test
