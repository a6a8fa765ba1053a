/*
 * Answers from the process-wide CloudEndpoints, so emulator settings apply here too.
 */
#include "cloud/firebase_project_config.h"

#include "cloud/cloud_endpoints.h"

QUrl FirebaseProjectConfig::cloudFunctionsCallableUri(const QString& name) {
  return CloudEndpoints::instance().functionUrl(QString::fromLatin1(kCallableRegion), name);
}

QString FirebaseProjectConfig::storageBucket() { return CloudEndpoints::instance().options().storageBucket; }

QString FirebaseProjectConfig::storageRestOrigin() {
  const QString bucketUrl = CloudEndpoints::instance().storageBucketUrl();
  return bucketUrl.left(bucketUrl.lastIndexOf(QStringLiteral("/v0/b/")));
}
