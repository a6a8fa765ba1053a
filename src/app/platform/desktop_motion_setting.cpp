#include "platform/desktop_motion_setting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

namespace {
Q_LOGGING_CATEGORY(lcMotionSetting, "app.platform")

constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
}  // namespace

std::optional<bool> desktop_motion_setting::parseAnswer(const QVariant& answer) {
  QVariant value = answer;
  // Unwraps nested variants (Read wraps the value twice); a bound keeps a hostile answer short.
  for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    value = qvariant_cast<QDBusVariant>(value).variant();
  if (value.userType() != QMetaType::Bool) return std::nullopt;
  return value.toBool();
}

DesktopMotionSetting::DesktopMotionSetting(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
  if (!_options.connect) _options.connect = [] { return QDBusConnection::sessionBus(); };
}

void DesktopMotionSetting::start() {
  // Reaching the bus may wait on it: on a worker, which hands back the connection's name (the
  // connection itself stays registered under it and is safe to use from any thread).
  auto* watcher = new QFutureWatcher<QString>(this);
  connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
    watcher->deleteLater();
    QDBusConnection bus(watcher->result());
    if (!bus.isConnected()) {
      qCInfo(lcMotionSetting).noquote() << QStringLiteral("No session bus, animations stay on: ") +
                                               bus.lastError().message();
      return;
    }
    // The slot's argument types are matched by their meta types: the variant's must be known
    // before the first connection (nothing else may have used it yet in this process).
    qRegisterMetaType<QDBusVariant>();
    if (!bus.connect(_options.service, _options.path, QString::fromLatin1(kSettingsInterface),
                     QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString,QString,QDBusVariant))))
      qCInfo(lcMotionSetting).noquote() << QStringLiteral("Later changes of the animation setting are not followed: ") +
                                               bus.lastError().message();
    ask(bus, true);
  });
  const std::function<QDBusConnection()> connectToBus = _options.connect;
  watcher->setFuture(QtConcurrent::run([connectToBus] { return connectToBus().name(); }));
}

void DesktopMotionSetting::ask(const QDBusConnection& bus, bool readOne) {
  QDBusMessage call = QDBusMessage::createMethodCall(_options.service, _options.path, QString::fromLatin1(kSettingsInterface),
                                                     readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
  call << QString::fromLatin1(desktop_motion_setting::kNamespace) << QString::fromLatin1(desktop_motion_setting::kKey);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, _options.timeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, bus, readOne] {
    watcher->deleteLater();
    if (watcher->isError()) {
      const QDBusError error = watcher->error();
      // A portal before version 2 knows only Read.
      if (readOne && error.type() == QDBusError::UnknownMethod) {
        ask(bus, false);
        return;
      }
      qCInfo(lcMotionSetting).noquote() << QStringLiteral("The settings portal gave no animation setting: ") +
                                               error.name() + QStringLiteral(" ") + error.message();
      return;
    }
    take(watcher->reply().arguments().value(0));
  });
}

void DesktopMotionSetting::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  if (nameSpace != QLatin1String(desktop_motion_setting::kNamespace) || key != QLatin1String(desktop_motion_setting::kKey))
    return;
  take(QVariant::fromValue(value));
}

void DesktopMotionSetting::take(const QVariant& answer) {
  const std::optional<bool> enabled = desktop_motion_setting::parseAnswer(answer);
  if (!enabled) {
    qCInfo(lcMotionSetting) << "The settings portal's animation setting is no boolean:" << answer.typeName();
    return;
  }
  if (_enabled == enabled) return;
  _enabled = enabled;
  Q_EMIT animationsEnabledChanged(*enabled);
}
