/*
 * Checks how service addresses are built and which of them may receive the user's tokens, without
 * any network traffic. Host strings are parsed into a set of emulators, which together with the
 * build's project options makes a CloudEndpoints; its URL methods and mayCarryTokens then answer
 * from that. Most tests compare a production instance with one that has emulators for all four
 * variables. Expected addresses are put together from build_config, so they follow the project the
 * build is set up for.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "cloud_project_config.h"
#include "cloud/cloud_endpoints.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace cloud_endpoints_test {

namespace {
// The empty second argument means no emulators, so each address is that of the real service.
CloudEndpoints production() { return CloudEndpoints(CloudProjectOptions::fromBuild(), {}); }

// Each service has its own port, so an address built from the wrong emulator would show. The
// values also cover all three loopback spellings: IPv4, localhost and bracketed IPv6.
CloudEndpoints withEmulators() {
  const QMap<QString, QString> env{{"FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"},
                                   {"FIRESTORE_EMULATOR_HOST", "localhost:8080"},
                                   {"FIREBASE_STORAGE_EMULATOR_HOST", "[::1]:9199"},
                                   {"DIZODU_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001"}};
  // The lookup is passed in, so the values come from the map above and not from the process
  // environment. A name missing from the map yields an empty string.
  return CloudEndpoints(CloudProjectOptions::fromBuild(),
                        CloudEndpoints::emulatorsFrom([&](const char* name) { return env.value(QString::fromUtf8(name)); }));
}

QString project() { return QString::fromUtf8(build_config::kProjectId); }
QString key() { return QString::fromUtf8(build_config::kApiKey); }
}  // namespace

TEST(CloudEndpoints, EmulatorHostMustBeLoopbackWithAPort) {
  const struct {
    const char* value;
    bool accepted;
  } cases[] = {
      {"127.0.0.1:9099", true},   {"localhost:9099", true},      {"[::1]:9099", true},
      {"127.0.0.2:9099", true},   {" 127.0.0.1:9099 ", true},    {"10.0.0.5:9099", false},
      {"example.com:80", false},  {"127.0.0.1", false},          {"127.0.0.1:0", false},
      {"127.0.0.1:70000", false}, {"u@127.0.0.1:80", false},     {"127.0.0.1:80/x", false},
      {"localhost.evil.example:80", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EmulatorHost::parse(QString::fromUtf8(c.value)).has_value(), c.accepted) << c.value;
}

TEST(CloudEndpoints, NonLoopbackEmulatorVariableIsIgnored) {
  // Only the Firestore variable is set, to a private network address that is not loopback.
  const auto emulators = CloudEndpoints::emulatorsFrom([](const char* name) {
    return QString::fromUtf8(name) == "FIRESTORE_EMULATOR_HOST" ? QStringLiteral("192.168.1.10:8080") : QString();
  });
  EXPECT_FALSE(emulators.firestore);
  const CloudEndpoints endpoints(CloudProjectOptions::fromBuild(), emulators);
  // A refused value behaves like an unset one: the address falls back to the production service.
  EXPECT_EQ(endpoints.firestoreBaseUrl(), "https://firestore.googleapis.com/v1/");
}

TEST(CloudEndpoints, ProductionAndEmulatorAddresses) {
  const CloudEndpoints prod = production();
  EXPECT_EQ(prod.identityUrl("accounts:signUp").toString(),
            "https://identitytoolkit.googleapis.com/v1/accounts:signUp?key=" + key());
  EXPECT_EQ(prod.tokenRefreshUrl().toString(), "https://securetoken.googleapis.com/v1/token?key=" + key());
  EXPECT_EQ(prod.firestoreBaseUrl(), "https://firestore.googleapis.com/v1/");
  EXPECT_EQ(prod.firestoreDocumentsRoot(), "projects/" + project() + "/databases/(default)/documents");
  EXPECT_EQ(prod.storageBucketUrl(),
            "https://firebasestorage.googleapis.com/v0/b/" + QString::fromUtf8(build_config::kStorageBucket));
  EXPECT_EQ(prod.functionUrl("europe-west3", "searchOrganizations").toString(),
            "https://europe-west3-" + project() + ".cloudfunctions.net/searchOrganizations");
  EXPECT_EQ(prod.functionsBaseUrl("europe-west1"), "https://europe-west1-" + project() + ".cloudfunctions.net");
  // A Cloud Run service name becomes part of the host, so it appears in lower case; a function
  // name is part of the path and keeps its capitals.
  EXPECT_EQ(prod.cloudRunServiceUrl("getSignedUploadUrl").toString(),
            "https://getsigneduploadurl-" + QString::fromUtf8(build_config::kCloudRunHostSuffix) + "/");
  // The default gateway address can be checked only when the build does not set its own.
  if (QString::fromUtf8(build_config::kAnalyticsGatewayUrl).isEmpty()) {
    EXPECT_EQ(prod.analyticsGatewayUrl().toString(), "https://europe-west3-" + project() + ".cloudfunctions.net/mcp");
  }

  // The auth emulator keeps the production host name as the first path segment, so one port can
  // serve both identitytoolkit and securetoken. The functions emulator has no subdomains, so
  // project and region move from the host into the path.
  const CloudEndpoints emu = withEmulators();
  EXPECT_EQ(emu.identityUrl("accounts:lookup").toString(),
            "http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/accounts:lookup?key=" + key());
  EXPECT_EQ(emu.tokenRefreshUrl().toString(), "http://127.0.0.1:9099/securetoken.googleapis.com/v1/token?key=" + key());
  EXPECT_EQ(emu.firestoreBaseUrl(), "http://localhost:8080/v1/");
  EXPECT_EQ(emu.storageBucketUrl(), "http://[::1]:9199/v0/b/" + QString::fromUtf8(build_config::kStorageBucket));
  EXPECT_EQ(emu.functionUrl("europe-west1", "getTolbekTemplates").toString(),
            "http://127.0.0.1:5001/" + project() + "/europe-west1/getTolbekTemplates");
  // Checked without the condition used above: a functions emulator takes precedence over a gateway
  // address set by the build.
  EXPECT_EQ(emu.analyticsGatewayUrl().toString(), "http://127.0.0.1:5001/" + project() + "/europe-west3/mcp");
}

// An address qualifies only if scheme, host, port and project or bucket all fit. Plain http to
// production, port 8443, a user part in the URL or another project's name is enough to refuse it.
// The row with "/databases/../../other" starts with the right project, but its dot segments
// resolve to projects/other. Regions count too: europe-west1 and europe-west3 pass, us-central1
// does not.
TEST(CloudEndpoints, TokensOnlyForTheProjectsOwnEndpoints) {
  const QString p = project();
  const QString bucket = QString::fromUtf8(build_config::kStorageBucket);
  const QString run = QString::fromUtf8(build_config::kCloudRunHostSuffix);
  const struct {
    QString url;
    bool production;
    bool emulators;
  } cases[] = {
      {"https://firestore.googleapis.com/v1/projects/" + p + "/databases/(default)/documents/users/u", true, true},
      {"https://firestore.googleapis.com/v1/projects/other-project/databases/(default)/documents", false, false},
      {"https://firestore.googleapis.com/v1/projects/" + p + "/databases/../../other/databases", false, false},
      {"https://firestore.googleapis.com:8443/v1/projects/" + p + "/databases/x", false, false},
      {"http://firestore.googleapis.com/v1/projects/" + p + "/databases/x", false, false},
      {"https://firebasestorage.googleapis.com/v0/b/" + bucket + "/o/a%2Fb.json", true, true},
      {"https://firebasestorage.googleapis.com/v0/b/someone-else.appspot.com/o/x", false, false},
      {"https://europe-west1-" + p + ".cloudfunctions.net/getTolbekTemplates", true, true},
      {"https://europe-west3-" + p + ".cloudfunctions.net/mcp", true, true},
      {"https://us-central1-" + p + ".cloudfunctions.net/x", false, false},
      {"https://europe-west1-other.cloudfunctions.net/x", false, false},
      {"https://summarizetranscription-" + run + "/", true, true},
      {"https://evil.example/" + p, false, false},
      {"https://user:pw@europe-west1-" + p + ".cloudfunctions.net/x", false, false},
      {"https://identitytoolkit.googleapis.com/v1/accounts:lookup", false, false},
      {"https://storage.googleapis.com/signed-upload?X-Goog-Signature=abc", false, false},
      {"http://localhost:8080/v1/projects/" + p + "/databases/(default)/documents", false, true},
      {"http://127.0.0.1:5001/" + p + "/europe-west3/mcp", false, true},
      {"http://127.0.0.1:9099/emulator/v1/projects/" + p + "/oobCodes", false, true},
      {"http://127.0.0.1:5002/anything", false, false},
      {"http://10.0.0.1:8080/v1/projects/" + p, false, false},
  };
  const CloudEndpoints prod = production();
  const CloudEndpoints emu = withEmulators();
  for (const auto& c : cases) {
    // Both instances see each URL, so a loopback address accepted in production would fail here.
    EXPECT_EQ(prod.mayCarryTokens(QUrl(c.url)), c.production) << qPrintable(c.url);
    EXPECT_EQ(emu.mayCarryTokens(QUrl(c.url)), c.emulators) << qPrintable(c.url);
  }
}

}  // namespace cloud_endpoints_test
