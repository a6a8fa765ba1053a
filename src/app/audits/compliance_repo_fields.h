// What the parts of the compliance repository share: the database and storage clients it reads
// through, the engine, and the analytics gateway client. A given gateway client belongs to its
// giver and is never closed here; without one, the first claims read makes the repository's own
// client, which dispose() closes. The fields live in one shared object that every running read
// holds, so a read that outlives its repository still finds them.
#pragma once

#include <functional>
#include <memory>

#include "audits/compliance_engine.h"

class FsDatabase;
class McpBigQueryClient;
class StorageClient;

struct ComplianceRepoFields {
  using ClientFactory = std::function<std::unique_ptr<McpBigQueryClient>()>;

  FsDatabase* database = nullptr;  // none: FsDatabase::instance()
  StorageClient* storage = nullptr;  // none: StorageClient::instance()
  ComplianceEngine engine;
  std::shared_ptr<McpBigQueryClient> givenClient;
  ClientFactory makeClient;  // none: a client with the gateway's defaults
  std::shared_ptr<McpBigQueryClient> ownClient;
  bool disposed = false;

  FsDatabase& db() const;
  StorageClient& storageClient() const;
  // The given client, else the own one, made on first use. After dispose() the own client stays
  // closed: a later query through it fails at once.
  std::shared_ptr<McpBigQueryClient> mcp();
  // Closes the own client, if one was made; a given client is left alone.
  void dispose();
};
