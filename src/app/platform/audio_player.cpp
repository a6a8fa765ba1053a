/*
 * Turns calls on the player into method-channel calls tagged with a random player id, and splits
 * the host's single event stream into four typed streams. The constructor creates the id and the
 * shared state, then subscribes, so events can arrive before the first call. Commands go through
 * call(), which adds the id and translates one error code; events take the other path, from the
 * listener into the controllers in Shared.
 */
#include "platform/audio_player.h"

#include <QUuid>
#include <QVariantMap>

#include "base/errors/repo_failure.h"
#include "engine/plugin_channels.h"
#include "platform/method_channel.h"
#include "platform/platform_log.h"

// Lives behind a shared_ptr, apart from the player, so that dispose() can hold on to the
// controllers while it waits for the host.
struct AudioPlayer::Shared {
  StreamController<std::chrono::milliseconds> duration;
  StreamController<std::chrono::milliseconds> position;
  StreamController<AudioPlayerState> state;
  StreamController<AudioPlayerCompletion> complete;
  Subscription events;
};

// The match is exact and case-sensitive: "paused" gives a state, "Paused" gives none, and the
// event listener then drops the event.
std::optional<AudioPlayerState> AudioPlayer::stateFromName(const QString& name) {
  if (name == QLatin1String("stopped")) return AudioPlayerState::stopped;
  if (name == QLatin1String("playing")) return AudioPlayerState::playing;
  if (name == QLatin1String("paused")) return AudioPlayerState::paused;
  if (name == QLatin1String("completed")) return AudioPlayerState::completed;
  if (name == QLatin1String("disposed")) return AudioPlayerState::disposed;
  return std::nullopt;
}

AudioPlayer::AudioPlayer()
    : _playerId(QUuid::createUuid().toString(QUuid::WithoutBraces)), _shared(std::make_shared<Shared>()) {
  ensureListening();
}

// Only ends the event subscription; no call goes to the host from here, as that is the work of
// dispose().
AudioPlayer::~AudioPlayer() { _shared->events.cancel(); }

void AudioPlayer::ensureListening() {
  const Stream<QVariant> events = platform::receiveBroadcastStream(
      QString::fromLatin1(plugin_channels::kAudioPlayerEvents), QVariantMap{{QStringLiteral("playerId"), _playerId}});
  // Shared owns the subscription, so a strong pointer captured by the listener would form a cycle
  // and keep both alive until the subscription is cancelled.
  std::weak_ptr<Shared> weak = _shared;
  _shared->events = events.listen(
      [weak](const QVariant& event) {
        auto shared = weak.lock();
        if (!shared) return;
        const QVariantMap map = event.toMap();
        const QString kind = map.value(QStringLiteral("event")).toString();
        const QVariant value = map.value(QStringLiteral("value"));
        if (kind == QLatin1String("duration")) {
          // A missing or non-numeric value converts to 0, so it is passed on as a zero duration;
          // positions behave the same.
          shared->duration.add(std::chrono::milliseconds(value.toLongLong()));
        } else if (kind == QLatin1String("position")) {
          shared->position.add(std::chrono::milliseconds(value.toLongLong()));
        } else if (kind == QLatin1String("state")) {
          if (auto state = stateFromName(value.toString())) shared->state.add(*state);
        } else if (kind == QLatin1String("complete")) {
          shared->complete.add(AudioPlayerCompletion{});
        }
      },
      [](std::exception_ptr error) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("audio player: ") + exceptionText(error);
      });
}

Stream<std::chrono::milliseconds> AudioPlayer::onDurationChanged() const { return _shared->duration.stream(); }
Stream<std::chrono::milliseconds> AudioPlayer::onPositionChanged() const { return _shared->position.stream(); }
Stream<AudioPlayerState> AudioPlayer::onPlayerStateChanged() const { return _shared->state.stream(); }
Stream<AudioPlayerCompletion> AudioPlayer::onPlayerComplete() const { return _shared->complete.stream(); }

// The id is inserted last and replaces any "playerId" already in `extra`, so a call cannot address
// another player.
Task<void> AudioPlayer::call(QString method, QVariantMap extra) {
  extra.insert(QStringLiteral("playerId"), _playerId);
  const QString channel = QString::fromLatin1(plugin_channels::kAudioPlayer);
  try {
    Task<QVariant> calling = platform::invokeMethod(channel, method, extra);
    co_await std::move(calling);
  } catch (const PlatformException& e) {
    // Only the no-output code becomes the typed exception, keeping the host's message; other
    // platform errors are rethrown unchanged.
    if (e.code() != QLatin1String(plugin_channels::kAudioPlayerNoOutput)) throw;
    throw NoSoundOutputException(e.errorMessage());
  }
}

Task<void> AudioPlayer::play(QString localPath) {
  QVariantMap args;
  args.insert(QStringLiteral("path"), localPath);
  const QString method = QStringLiteral("play");
  co_await call(method, std::move(args));
}
Task<void> AudioPlayer::pause() {
  const QString method = QStringLiteral("pause");
  co_await call(method);
}
Task<void> AudioPlayer::resume() {
  const QString method = QStringLiteral("resume");
  co_await call(method);
}
Task<void> AudioPlayer::seek(std::chrono::milliseconds position) {
  QVariantMap args;
  args.insert(QStringLiteral("position"), qint64(position.count()));
  const QString method = QStringLiteral("seek");
  co_await call(method, std::move(args));
}
Task<void> AudioPlayer::stop() {
  const QString method = QStringLiteral("stop");
  co_await call(method);
}
Task<void> AudioPlayer::release() {
  const QString method = QStringLiteral("release");
  co_await call(method);
}

Task<void> AudioPlayer::dispose() {
  // The local copy keeps the controllers alive across the wait below, even if the player is
  // destroyed before the host answers.
  auto shared = _shared;
  // Cancelled before the host is asked, so events it sends while disposing no longer reach the
  // streams.
  shared->events.cancel();
  const QString method = QStringLiteral("dispose");
  co_await call(method);
  shared->duration.close();
  shared->position.close();
  shared->state.close();
  shared->complete.close();
}
