// A signing client and a loopback peer standing for the journal bridge's HTTPS services: the
// client signs every request with a fixed ID token (and refreshes it on demand), the peer answers
// from a queue or a handler and records what it got.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <exception>
#include <memory>

#include "cloud/http/authed_http.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

struct JournalBridgePeer {
  LoopbackHttpServer server;
  int refreshes = 0;
  std::unique_ptr<AuthedHttp> http = std::make_unique<AuthedHttp>(AuthedHttp::Options{
      [this](bool forceRefresh) -> Task<std::optional<QString>> {
        if (forceRefresh) ++refreshes;
        co_return QStringLiteral("id-token");
      },
      []() -> Task<std::optional<QString>> { co_return std::nullopt; },
      [](const QUrl&) { return true; }, std::chrono::seconds(30)});

  QUrl service(const char* name) const { return server.url(QStringLiteral("/") + QString::fromLatin1(name)); }
};

// The exception a call throws; a test failure when it throws none.
template <typename F>
std::exception_ptr errorOf(F call) {
  try {
    call();
  } catch (...) {
    return std::current_exception();
  }
  ADD_FAILURE() << "did not fail";
  return nullptr;
}

// Rethrows `error` as E and gives it; a test failure when it is of another type.
template <typename E>
std::optional<E> as(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another error: " << e.what();
  }
  return std::nullopt;
}
