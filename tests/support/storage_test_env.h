// The in-process storage fake with the storage clients pointed at it: requests are signed with the
// ID token kIdToken, and the project's bucket is kBucket.
#pragma once

#include <memory>
#include <optional>

#include "cloud/storage/storage_client.h"
#include "cloud/http/authed_http.h"
#include "cloud/storage/storage_rest.h"
#include "support/storage_fake_server.h"

struct StorageTestEnv {
  static constexpr const char* kBucket = "test-bucket";
  static constexpr const char* kIdToken = "test-id-token";

  StorageTestEnv() {
    if (!fake.listen()) throw std::runtime_error("the storage fake cannot listen");
    const QString origin = fake.origin();
    http = std::make_unique<AuthedHttp>(AuthedHttp::Options{
        [](bool) -> Task<std::optional<QString>> { co_return QString::fromLatin1(kIdToken); },
        []() -> Task<std::optional<QString>> { co_return std::nullopt; },
        [origin](const QUrl& url) { return url.toString().startsWith(origin + QLatin1Char('/')); },
    });
    client = std::make_unique<StorageClient>(*http, origin, QString::fromLatin1(kBucket));
    rest = std::make_unique<StorageRest>(*http, origin, [] { return QString::fromLatin1(kBucket); });
  }

  QString bucket() const { return QString::fromLatin1(kBucket); }
  // The requests the fake got whose method is `method`.
  int requestCount(const QByteArray& method) const {
    int n = 0;
    for (const auto& r : fake.requests()) n += r.method == method ? 1 : 0;
    return n;
  }

  StorageFakeServer fake;
  std::unique_ptr<AuthedHttp> http;
  std::unique_ptr<StorageClient> client;
  std::unique_ptr<StorageRest> rest;
};
