// A stand-in module that reports what it sees of the host on standard output, then quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "engine/channels.h"
#include "engine/plugin_channels.h"

namespace {
void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}
// Whether the host's media plugins' library is mapped into the process.
bool mediaLibraryMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libnotara_media");
}
bool audioAnswered = false;
bool afterFirstFrameRan = false;
bool windowVisible() {
  QWidget* view = engine::viewWidget();
  return view && view->window()->isVisible();
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int app_main(int argc, const char* const* argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
  say(QStringLiteral("ARGS:") + args.join(QLatin1Char('|')));
  say(QStringLiteral("VISIBLE_AT_ENTRY:%1").arg(windowVisible() ? "true" : "false"));
  say(QStringLiteral("MEDIA_AT_ENTRY:%1").arg(mediaLibraryMapped() ? "true" : "false"));
  // Work for after the first frame: it runs once the host shows the window, not now.
  engine::afterFirstFrame([] {
    say(QStringLiteral("AFTER_FIRST_FRAME:%1").arg(windowVisible() ? "visible" : "hidden"));
    afterFirstFrameRan = true;
  });
  say(QStringLiteral("AFTER_FIRST_FRAME_AT_ONCE:%1").arg(afterFirstFrameRan ? "true" : "false"));
  // A call on a media plugin's channel (without the player id it needs): the plugin's own answer
  // shows that its library was loaded for it.
  engine::ChannelRegistry::instance().invokeMethod(QString::fromLatin1(plugin_channels::kAudioPlayer),
                                                   QStringLiteral("play"), QVariantMap{}, [](engine::MethodResult r) {
                                                     say(QStringLiteral("AUDIO:%1").arg(r.errorCode));
                                                     say(QStringLiteral("MEDIA_AFTER_CALL:%1")
                                                             .arg(mediaLibraryMapped() ? "true" : "false"));
                                                     audioAnswered = true;
                                                   });
  // The module's first plugin call, at once: the window manager must already answer.
  engine::ChannelRegistry::instance().invokeMethod(
      QString::fromLatin1(plugin_channels::kWindowManager), QStringLiteral("setMinimumSize"),
      QVariantMap{{QStringLiteral("width"), 1100}, {QStringLiteral("height"), 720}}, [](engine::MethodResult r) {
        say(QStringLiteral("WM:%1").arg(r.kind == engine::MethodResult::Kind::Success ? "ok" : "failed"));
        say(QStringLiteral("VISIBLE_BEFORE_ROOT:%1").arg(windowVisible() ? "true" : "false"));
        engine::setRootWidget(new QLabel(QStringLiteral("probe")));
        // Reports once the host has shown the window (it does so after the first frame), or after
        // a generous limit when it never does.
        auto* poll = new QTimer(QCoreApplication::instance());
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, [poll, waited] {
          if ((!windowVisible() || !audioAnswered || !afterFirstFrameRan) && waited.elapsed() < 10000) return;
          poll->stop();
          QWidget* window = engine::viewWidget()->window();
          say(QStringLiteral("VISIBLE_LATER:%1").arg(windowVisible() ? "true" : "false"));
          say(QStringLiteral("TITLE:%1").arg(window->windowTitle()));
          say(QStringLiteral("GEOMETRY:%1,%2,%3x%4")
                  .arg(window->x())
                  .arg(window->y())
                  .arg(window->width())
                  .arg(window->height()));
          say(QStringLiteral("MINSIZE:%1x%2").arg(window->minimumWidth()).arg(window->minimumHeight()));
          if (const QScreen* screen = window->screen()) {
            const QRect room = screen->availableGeometry();
            say(QStringLiteral("ROOM:%1,%2,%3x%4").arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height()));
          }
          window->close();  // closing the window ends the event loop
        });
        poll->start(10);
      });
  return 0;
}
