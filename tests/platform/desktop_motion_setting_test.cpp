// The desktop's animation setting through the settings portal, against a portal of the test's own
// on a private D-Bus session bus (a real dbus-daemon): ReadOne, the Read of older portals, a later
// SettingChanged, and the answers that leave animations on (no portal, no boolean). Also how the
// platform's answer, the process's own and the Windows host's argument decide reduced motion.
#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include "app/startup.h"
#include "platform/desktop_motion_setting.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "ui/theme/reduced_motion.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace desktop_motion_setting_test {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// A dbus-daemon of its own, stopped with the object.
class PrivateBus {
 public:
  // Leaves the address empty when the daemon is missing or does not start, which up() reports and
  // the tests turn into a skip.
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    // --nofork keeps the daemon as this process's own child, so killing it really stops the bus.
    // --print-address=1 makes it write its address to standard output, where it is read below.
    _process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!_process.waitForStarted(10000)) return;
    // Waits through the event loop for a full line, since readLine() on a line still arriving
    // would return a piece of the address.
    spinUntil([&] { return _process.canReadLine(); }, 10000);
    _address = QString::fromUtf8(_process.readLine()).trimmed();
  }
  ~PrivateBus() {
    // Qt keeps named connections in a registry for the whole process, so they are dropped by name,
    // and before the daemon goes away under them.
    for (const QString& name : _connections) QDBusConnection::disconnectFromBus(name);
    _process.kill();
    _process.waitForFinished(5000);
  }
  bool up() const { return !_address.isEmpty(); }
  QString address() const { return _address; }
  // A connection of its own to the bus (each call another name).
  QDBusConnection connect(const QString& name) {
    _connections << name;
    // connectToBus returns the existing connection when the name is already in use, which is why
    // each caller must bring a new name.
    return QDBusConnection::connectToBus(_address, name);
  }

 private:
  QProcess _process;
  QString _address;
  QStringList _connections;
};

// The settings portal as the test scripts it: the value it reads out and whether it knows ReadOne.
class FakePortal : public QDBusVirtualObject {
 public:
  QVariant value = QVariant(false);
  bool knowsReadOne = true;
  QStringList calls;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves the message to QtDBus, which answers it as unhandled.
    if (message.interface() != kSettings) return false;
    // Noted before the answer is chosen, so a refused ReadOne also appears in the list.
    calls << message.member();
    QDBusMessage reply;
    // value() gives an invalid variant for a missing argument, so a call with too few arguments
    // simply counts as another setting.
    const bool ours = message.arguments().value(0).toString() == QLatin1String(desktop_motion_setting::kNamespace) &&
                      message.arguments().value(1).toString() == QLatin1String(desktop_motion_setting::kKey);
    if (message.member() == QLatin1String("ReadOne") && knowsReadOne && ours) {
      reply = message.createReply(QVariant::fromValue(QDBusVariant(value)));
    } else if (message.member() == QLatin1String("Read") && ours) {
      // Read wraps the value in a second variant where ReadOne uses one; the code under test must
      // unwrap both.
      reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value)))));
    } else if (message.member() == QLatin1String("ReadOne") || message.member() == QLatin1String("Read")) {
      // An unknown method and an unknown setting are different errors. A portal without ReadOne
      // answers UnknownMethod, and the client is then expected to try Read.
      reply = message.createErrorReply(knowsReadOne || message.member() == QLatin1String("Read")
                                           ? QStringLiteral("org.freedesktop.portal.Error.NotFound")
                                           : QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                       QStringLiteral("no such setting"));
    } else {
      return false;
    }
    connection.send(reply);
    return true;
  }
};

// Joins the private bus, the fake portal and the client settings of one test. The bus is declared
// first, so it is destroyed after the portal and the service connection.
struct Rig {
  PrivateBus bus;
  FakePortal portal;
  // QDBusConnection has no default constructor, so this holds an unconnected name until serve()
  // replaces it.
  QDBusConnection service{QStringLiteral("none")};
  int clients = 0;

  // Puts the portal on the bus (or leaves it off).
  bool serve(bool withPortal = true) {
    if (!bus.up()) return false;
    service = bus.connect(QStringLiteral("fake-portal"));
    if (!service.isConnected()) return false;
    if (!withPortal) return true;
    // The object is registered before the service name, so a client that finds the name also finds
    // something answering at the path.
    return service.registerVirtualObject(kPath, &portal) && service.registerService(kPortal);
  }
  DesktopMotionSetting::Options options() {
    // Each call makes a new client name, so the setting gets a connection separate from the
    // portal's. Address and name are copied into the lambda, which may run after this function has
    // returned.
    DesktopMotionSetting::Options o;
    const QString address = bus.address();
    const QString name = QStringLiteral("motion-client-%1").arg(++clients);
    o.connect = [address, name] { return QDBusConnection::connectToBus(address, name); };
    o.timeoutMs = 3000;
    return o;
  }
  ~Rig() {
    // Counts from 1 because options() raises the counter before using it.
    for (int i = 1; i <= clients; ++i) QDBusConnection::disconnectFromBus(QStringLiteral("motion-client-%1").arg(i));
  }
};

}  // namespace

TEST(DesktopMotionSetting, TheAnswerIsABooleanInOneOrTwoVariants) {
  using desktop_motion_setting::parseAnswer;
  EXPECT_EQ(parseAnswer(QVariant(false)), false);
  EXPECT_EQ(parseAnswer(QVariant::fromValue(QDBusVariant(true))), true);
  EXPECT_EQ(parseAnswer(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))))), false);
  // Text and numbers are rejected although QVariant could convert both to a boolean, so an answer
  // of the wrong type counts as no answer.
  EXPECT_EQ(parseAnswer(QVariant::fromValue(QDBusVariant(QStringLiteral("false")))), std::nullopt);
  EXPECT_EQ(parseAnswer(QVariant::fromValue(QDBusVariant(1))), std::nullopt);
  EXPECT_EQ(parseAnswer(QVariant()), std::nullopt);
}

TEST(DesktopMotionSetting, ThePortalsAnswerAndItsLaterChangesArriveOnTheEventLoop) {
  Rig rig;
  if (!rig.bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
  ASSERT_TRUE(rig.serve());
  // Declared after the rig and so destroyed before it, while the bus is still running.
  DesktopMotionSetting setting(rig.options());
  QList<bool> heard;
  QObject::connect(&setting, &DesktopMotionSetting::animationsEnabledChanged, [&](bool on) { heard << on; });
  setting.start();
  // EXPECT_FALSE on an optional asks whether it is empty, not whether animations are off; the
  // value itself is compared further down with ==.
  EXPECT_FALSE(setting.animationsEnabled()) << "start() returns before any answer";
  ASSERT_TRUE(spinUntil([&] { return setting.animationsEnabled().has_value(); }, 10000));
  EXPECT_EQ(setting.animationsEnabled(), false);
  // When ReadOne answers, the older Read must not be called as well.
  EXPECT_EQ(rig.portal.calls, QStringList{QStringLiteral("ReadOne")});

  // The user turns animations back on: the portal says so.
  QDBusMessage changed = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
  changed << QString::fromLatin1(desktop_motion_setting::kNamespace) << QString::fromLatin1(desktop_motion_setting::kKey)
          << QVariant::fromValue(QDBusVariant(true));
  ASSERT_TRUE(rig.service.send(changed));
  ASSERT_TRUE(spinUntil([&] { return setting.animationsEnabled() == true; }, 10000));
  // The first answer is reported too, even though it is false: going from unknown to known counts
  // as a change.
  EXPECT_EQ(heard, (QList<bool>{false, true}));

  // Another setting's change is not this one.
  QDBusMessage other = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
  // Carries false under another name, so a client that skipped the check of namespace and key
  // would turn the setting off.
  other << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("color-scheme")
        << QVariant::fromValue(QDBusVariant(false));
  ASSERT_TRUE(rig.service.send(other));
  EXPECT_TRUE(holdsFor(100, [&] { return setting.animationsEnabled() == true; }));
}

TEST(DesktopMotionSetting, AnOlderPortalIsReadWithRead) {
  Rig rig;
  if (!rig.bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
  rig.portal.knowsReadOne = false;
  rig.portal.value = QVariant(false);
  ASSERT_TRUE(rig.serve());
  DesktopMotionSetting setting(rig.options());
  setting.start();
  ASSERT_TRUE(spinUntil([&] { return setting.animationsEnabled().has_value(); }, 10000));
  EXPECT_EQ(setting.animationsEnabled(), false);
  // The order matters: the newer method is tried first, and the older one follows after the error.
  EXPECT_EQ(rig.portal.calls, (QStringList{QStringLiteral("ReadOne"), QStringLiteral("Read")}));
}

TEST(DesktopMotionSetting, WhereNothingAnswersABooleanNothingIsReported) {
  struct Case {
    const char* name;
    bool portal;
    QVariant value;
  };
  // The two cases end alike for different reasons: in the first nobody owns the service name, in
  // the second a reply comes but holds text.
  const Case cases[] = {
      {"no portal on the bus", false, QVariant(false)},
      {"an answer that is no boolean", true, QVariant(QStringLiteral("off"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (!rig.bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
    rig.portal.value = c.value;
    ASSERT_TRUE(rig.serve(c.portal));
    // Starts capturing before the setting exists, so its messages cannot be missed.
    LogCapture log;
    DesktopMotionSetting setting(rig.options());
    int reports = 0;
    QObject::connect(&setting, &DesktopMotionSetting::animationsEnabledChanged, [&] { ++reports; });
    setting.start();
    // No signal tells that the setting has given up, so the log line marks that moment. Checking
    // earlier would pass simply because nothing had arrived yet.
    ASSERT_TRUE(spinUntil([&] { return log.messages().join(u'\n').contains(u"settings portal"); }, 10000));
    EXPECT_FALSE(setting.animationsEnabled());
    EXPECT_EQ(reports, 0);
  }
  // Without any bus the setting keeps quiet as well.
  DesktopMotionSetting::Options noBus;
  // No socket exists at this path, so the connection fails and the setting reports that there is
  // no session bus.
  noBus.connect = [] { return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("motion-nowhere")); };
  LogCapture log;
  DesktopMotionSetting setting(noBus);
  setting.start();
  ASSERT_TRUE(spinUntil([&] { return log.messages().join(u'\n').contains(u"No session bus"); }, 10000));
  EXPECT_FALSE(setting.animationsEnabled());
  // Removes the failed connection's name from Qt's registry, so that it can be used again in this
  // process.
  QDBusConnection::disconnectFromBus(QStringLiteral("motion-nowhere"));
}

TEST(ReducedMotion, TheProcessesAnswerComesFirstThenThePlatformsThenAnimationsOn) {
  // Both answers are held for the whole process, so the destructor clears them on every way out of
  // the test and later tests start without them.
  struct Restore {
    ~Restore() {
      reduced_motion::setOverride(std::nullopt);
      reduced_motion::setPlatformAnswer(std::nullopt);
    }
  } restore;
  reduced_motion::setOverride(std::nullopt);
  reduced_motion::setPlatformAnswer(std::nullopt);
  EXPECT_FALSE(reduced_motion::enabled()) << "nothing answered: animations on";
  reduced_motion::setPlatformAnswer(true);
  EXPECT_TRUE(reduced_motion::enabled());
  // The platform still says reduced at this point, so the false from the process has to win over
  // it and not merely fill a gap.
  reduced_motion::setOverride(false);
  EXPECT_FALSE(reduced_motion::enabled()) << "the process's own answer wins";
  reduced_motion::setOverride(std::nullopt);
  // Clearing the override hands the decision back to the platform, whose new answer then counts.
  reduced_motion::setPlatformAnswer(false);
  EXPECT_FALSE(reduced_motion::enabled());

  // The Windows host's argument is the platform's answer.
  reduced_motion::setPlatformAnswer(std::nullopt);
  // An argument that is not the expected one leaves the platform's answer unset instead of setting
  // it to false.
  applyHostArguments({QStringLiteral("--other")});
  EXPECT_EQ(reduced_motion::platformAnswer(), std::nullopt);
  applyHostArguments({QString::fromLatin1(kReducedMotionArgument)});
  EXPECT_EQ(reduced_motion::platformAnswer(), true);
  EXPECT_TRUE(reduced_motion::enabled());
}

}  // namespace desktop_motion_setting_test
