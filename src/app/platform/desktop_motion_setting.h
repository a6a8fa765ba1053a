// The Linux desktop's "enable animations" setting (org.gnome.desktop.interface enable-animations),
// read through the settings portal: org.freedesktop.portal.Settings on the session bus, ReadOne,
// or Read for a portal older than version 2. Everything is asynchronous: the session bus is
// reached on a worker thread (connecting to it can wait on the bus), the calls are asynchronous
// D-Bus calls whose answers arrive on the event loop, and the portal's SettingChanged signal brings
// later changes. Nothing is reported when nothing answers (no bus, no portal, no such setting, an
// answer that is no boolean): the caller keeps animations on then.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace desktop_motion_setting {

inline constexpr const char* kNamespace = "org.gnome.desktop.interface";
inline constexpr const char* kKey = "enable-animations";

// The boolean of a portal answer: ReadOne gives the value in a variant, Read in a variant inside
// a variant. None for anything else.
std::optional<bool> parseAnswer(const QVariant& answer);

}  // namespace desktop_motion_setting

class DesktopMotionSetting : public QObject {
  Q_OBJECT
 public:
  struct Options {
    // Gives the bus to ask; called on a worker thread. Default: the session bus.
    std::function<QDBusConnection()> connect;
    QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    int timeoutMs = 5000;
  };

  explicit DesktopMotionSetting(Options options, QObject* parent = nullptr);

  // Asks once, then follows changes. Returns at once.
  void start();
  // The latest answer: whether the desktop allows animations; none before an answer.
  std::optional<bool> animationsEnabled() const { return _enabled; }

 Q_SIGNALS:
  // The desktop's setting, whenever an answer or a change arrives.
  void animationsEnabledChanged(bool enabled);

 private Q_SLOTS:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void ask(const QDBusConnection& bus, bool readOne);
  void take(const QVariant& answer);

  Options _options;
  std::optional<bool> _enabled;
};
