/*
 * Resolves the shared clients at the moment they are asked for, so the singletons and the own
 * gateway client are not touched before a read needs them.
 */
#include "audits/compliance_repo_fields.h"

#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/storage/storage_client.h"

FsDatabase& ComplianceRepoFields::db() const { return database ? *database : FsDatabase::instance(); }

StorageClient& ComplianceRepoFields::storageClient() const { return storage ? *storage : StorageClient::instance(); }

std::shared_ptr<McpBigQueryClient> ComplianceRepoFields::mcp() {
  if (givenClient) return givenClient;
  if (!ownClient) {
    ownClient = makeClient ? std::shared_ptr<McpBigQueryClient>(makeClient()) : std::make_shared<McpBigQueryClient>();
    // If dispose() came before the first claims read, there was nothing to close then, so the new
    // client is closed here.
    if (disposed) ownClient->dispose();
  }
  return ownClient;
}

void ComplianceRepoFields::dispose() {
  disposed = true;
  if (ownClient) ownClient->dispose();
}
