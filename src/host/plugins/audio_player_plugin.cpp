// The audio-player plugin: one media player per player id of the module, playing local files to
// the default output device, with its duration, position, state and completion sent as events
// (protocol in the module's platform/audio_player.h). A player that reaches the end of its file
// reports "completed" (and a completion) instead of "stopped", and keeps the file loaded. Without
// a sound output on the computer "play" and "resume" answer the error "no-output" and play nothing:
// a media player without one runs through the file in silence.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QHash>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <memory>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"

Q_LOGGING_CATEGORY(lcAudioPlayerPlugin, "host.audio_player")

namespace {

// One player with its output and the sink its events go to. The signal handlers capture `this`, so
// a session has to stay at one address; it is therefore held by shared_ptr. Without a sink, events
// are dropped, not queued.
class PlayerSession {
 public:
  PlayerSession() : _player(std::make_unique<QMediaPlayer>()), _output(std::make_unique<QAudioOutput>()) {
    _player->setAudioOutput(_output.get());
    QObject::connect(_player.get(), &QMediaPlayer::durationChanged, _player.get(),
                     [this](qint64 ms) { send(QStringLiteral("duration"), ms); });
    QObject::connect(_player.get(), &QMediaPlayer::positionChanged, _player.get(),
                     [this](qint64 ms) { send(QStringLiteral("position"), ms); });
    QObject::connect(_player.get(), &QMediaPlayer::playbackStateChanged, _player.get(),
                     [this](QMediaPlayer::PlaybackState state) { onState(state); });
    QObject::connect(_player.get(), &QMediaPlayer::mediaStatusChanged, _player.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                       // onState tells the end of a file from a stop by the media status, so
                       // reaching EndOfMedia has to lead there as well as a change of playback
                       // state.
                       if (status == QMediaPlayer::EndOfMedia) onState(_player->playbackState());
                     });
    QObject::connect(_player.get(), &QMediaPlayer::errorOccurred, _player.get(),
                     [this](QMediaPlayer::Error error, const QString& text) {
                       qCWarning(lcAudioPlayerPlugin) << "media error" << int(error);
                       // Reaches the module as an event, apart from the reply to "play", with Qt's
                       // error number as the details.
                       if (_sink) _sink->error(QStringLiteral("audio-error"), text, int(error));
                     });
  }
  ~PlayerSession() {
    // No events from a player that is going.
    _sink.reset();
    // Members are destroyed in reverse order, so the sink and the output are gone before the
    // player. A signal from the dying player would otherwise run a handler that uses them.
    QObject::disconnect(_player.get(), nullptr, nullptr, nullptr);
  }

  // A session has one sink: a new listen replaces the earlier one, and null ends the events.
  void setSink(std::shared_ptr<engine::EventSink> sink) { _sink = std::move(sink); }

  void play(const QString& path) {
    _completed = false;
    // The output the computer has now (one may have come since the player was made).
    _output->setDevice(QMediaDevices::defaultAudioOutput());
    _player->setSource(QUrl::fromLocalFile(path));
    _player->play();
  }
  void pause() { _player->pause(); }
  void resume() {
    _completed = false;
    _player->play();
  }
  void seek(qint64 ms) { _player->setPosition(ms); }
  void stop() {
    _completed = false;
    _player->stop();
  }
  // Unloads the file by setting an empty source, but the session and its sink stay, unlike after
  // "dispose".
  void release() {
    _completed = false;
    _player->stop();
    _player->setSource(QUrl());
  }

 private:
  // At one and a half seconds the module gets {event: "position", value: 1500}.
  void send(const QString& event, const QVariant& value) {
    if (_sink) _sink->success(QVariantMap{{QStringLiteral("event"), event}, {QStringLiteral("value"), value}});
  }
  void onState(QMediaPlayer::PlaybackState state) {
    switch (state) {
      case QMediaPlayer::PlayingState:
        _completed = false;
        send(QStringLiteral("state"), QStringLiteral("playing"));
        return;
      case QMediaPlayer::PausedState:
        send(QStringLiteral("state"), QStringLiteral("paused"));
        return;
      case QMediaPlayer::StoppedState:
        // StoppedState stands both for a stop and for the end of the file; only the media status
        // tells them apart.
        if (_player->mediaStatus() != QMediaPlayer::EndOfMedia) {
          send(QStringLiteral("state"), QStringLiteral("stopped"));
        } else if (!_completed) {
          // Set before the sends, so when both signals report the same end, the second finds it
          // set and sends nothing.
          _completed = true;
          send(QStringLiteral("state"), QStringLiteral("completed"));
          send(QStringLiteral("complete"), QVariant());
        }
        return;
    }
  }

  std::unique_ptr<QMediaPlayer> _player;
  std::unique_ptr<QAudioOutput> _output;
  std::shared_ptr<engine::EventSink> _sink;
  // True from the report of an end until playing starts again or play, resume, stop or release is
  // called.
  bool _completed = false;
};

// Shared by the method and event handlers, so a listen and a "play" with the same id meet in one
// session, whichever comes first.
struct AudioPlayerPluginState {
  QHash<QString, std::shared_ptr<PlayerSession>> sessions;

  std::shared_ptr<PlayerSession> session(const QString& id) {
    // operator[] inserts a null entry for an unknown id, which the next line fills.
    auto& slot = sessions[id];
    if (!slot) slot = std::make_shared<PlayerSession>();
    return slot;
  }
};

// Arguments that are not a map, or lack the key, give an empty string, which the handlers take as
// a missing id.
QString playerIdOf(const QVariant& args) { return args.toMap().value(QStringLiteral("playerId")).toString(); }

// Asked anew at each call, so an output plugged in later counts.
bool hasSoundOutput() { return !QMediaDevices::defaultAudioOutput().isNull(); }

}  // namespace

void AudioPlayerPluginRegister(engine::PluginRegistrar* registrar) {
  auto state = std::make_shared<AudioPlayerPluginState>();
  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kAudioPlayer),
      [state](const QString& method, const QVariant& args, engine::MethodReply reply) {
        const QString id = playerIdOf(args);
        if (id.isEmpty()) {
          reply(engine::MethodResult::error(QStringLiteral("bad-args"), QStringLiteral("no playerId")));
          return;
        }
        const QVariantMap map = args.toMap();
        // Handled before session() is called, since that would create a player for an unknown id
        // just to drop it. The sink goes with the session: after a later "play" under this id, the
        // module has to listen again to get events.
        if (method == QLatin1String("dispose")) {
          state->sessions.remove(id);
          reply(engine::MethodResult::success());
          return;
        }
        // Only the methods that start sound are refused; pause, seek, stop and release still work
        // without an output.
        if ((method == QLatin1String("play") || method == QLatin1String("resume")) && !hasSoundOutput()) {
          qCWarning(lcAudioPlayerPlugin) << "no sound output: nothing is played";
          reply(engine::MethodResult::error(QString::fromLatin1(plugin_channels::kAudioPlayerNoOutput),
                                            QStringLiteral("This computer has no sound output")));
          return;
        }
        const auto session = state->session(id);
        if (method == QLatin1String("play")) {
          const QString path = map.value(QStringLiteral("path")).toString();
          if (path.isEmpty()) {
            reply(engine::MethodResult::error(QStringLiteral("bad-args"), QStringLiteral("no path")));
            return;
          }
          session->play(path);
        } else if (method == QLatin1String("pause")) {
          session->pause();
        } else if (method == QLatin1String("resume")) {
          session->resume();
        } else if (method == QLatin1String("seek")) {
          // The position is in milliseconds; a missing one converts to 0, the start of the file.
          session->seek(map.value(QStringLiteral("position")).toLongLong());
        } else if (method == QLatin1String("stop")) {
          session->stop();
        } else if (method == QLatin1String("release")) {
          session->release();
        } else {
          reply(engine::MethodResult::notImplemented());
          // Returns here so that the success reply below does not answer the same call twice.
          return;
        }
        // Success means the command was handed to the player; what comes of it follows as events.
        reply(engine::MethodResult::success());
      });

  engine::EventHandler events;
  events.onListen = [state](const QVariant& args, std::shared_ptr<engine::EventSink> sink) {
    const QString id = playerIdOf(args);
    if (id.isEmpty()) return engine::MethodResult::error(QStringLiteral("bad-args"), QStringLiteral("no playerId"));
    // Creates the session if needed, so the module can listen before its first "play" and miss no
    // event.
    state->session(id)->setSink(std::move(sink));
    return engine::MethodResult::success();
  };
  events.onCancel = [state](const QVariant& args) {
    // Looks up with value(), which gives null for an unknown or disposed id, so a late cancel
    // creates no player.
    if (auto session = state->sessions.value(playerIdOf(args))) session->setSink(nullptr);
  };
  registrar->channels().setEventHandler(QString::fromLatin1(plugin_channels::kAudioPlayerEvents), events);
}
