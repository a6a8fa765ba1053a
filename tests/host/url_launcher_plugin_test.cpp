// The host's URL launcher plugin as the module reads it: an address goes to the system's URL
// handling (a handler of the test takes the test's scheme), and what is no address is refused.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "platform/method_channel.h"
#include "platform/url_launcher.h"
#include "plugins/plugins.h"
#include "support/async_test.h"

namespace url_launcher_plugin_test {

// Stands in for the browser: records what the system hands it.
class RecordingUrlHandler : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl& url) { opened << url; }
};

namespace {

struct LauncherCleanup {
  ~LauncherCleanup() {
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(plugin_channels::kUrlLauncher), nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
};

}  // namespace

TEST(UrlLauncherPlugin, HandsTheAddressToTheSystemAndRefusesWhatIsNoAddress) {
  LauncherCleanup cleanup;
  RecordingUrlHandler handler;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &handler, "open");
  engine::PluginRegistrar registrar{"UrlLauncherPlugin"};
  UrlLauncherPluginRegister(&registrar);

  const QUrl form(QStringLiteral("https://forms.example.com/sv/f1?lang=sv"));
  EXPECT_TRUE(runTask(url_launcher::launchUrl(form)));
  EXPECT_EQ(handler.opened, QList<QUrl>{form});

  EXPECT_THROW(runTask(url_launcher::launchUrl(QUrl(QStringLiteral("relative/path")))), PlatformException);
  EXPECT_THROW(runTask(url_launcher::launchUrl(QUrl())), PlatformException);
  EXPECT_THROW(runTask(platform::invokeMethod(QString::fromLatin1(plugin_channels::kUrlLauncher), QStringLiteral("canLaunch"))),
               MissingPluginException);
  EXPECT_EQ(handler.opened.size(), 1);
}

TEST(UrlLauncherPlugin, WithoutAHostTheLaunchFails) {
  EXPECT_THROW(runTask(url_launcher::launchUrl(QUrl(QStringLiteral("https://example.com")))), MissingPluginException);
}

}  // namespace url_launcher_plugin_test

#include "url_launcher_plugin_test.moc"
