// Capture runs on the UI thread in Qt's push mode: the audio source hands over what it has on
// each readyRead, and the plugin forwards it in whole samples (a trailing odd byte waits for the
// next read). Each recorder of the module has one session, keyed by its recorder id.
//
// Automatic gain, echo cancellation and noise suppression: the module asks for them, but Qt's
// audio source offers no switch for any of them on any platform, so the plugin records the
// device's signal as the system delivers it (with whatever processing the system's audio stack
// applies to that device) and says so once per start.
#include "plugins/record_plugin.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QHash>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>
#include <memory>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"

Q_LOGGING_CATEGORY(lcRecordPlugin, "host.record")

namespace {

QAudioFormat captureFormat() {
  QAudioFormat format;
  format.setSampleRate(16000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

class RecordSession {
 public:
  explicit RecordSession(std::shared_ptr<engine::EventSink> sink) : _sink(std::move(sink)) {}
  ~RecordSession() { halt(); }

  // Opens the device and starts pushing chunks; gives an error text when it cannot.
  QString start(const QAudioDevice& device) {
    if (device.isNull()) return QStringLiteral("no audio input device");
    const QAudioFormat format = captureFormat();
    if (!device.isFormatSupported(format)) return QStringLiteral("the input device cannot capture 16 kHz mono PCM16");
    _source = std::make_unique<QAudioSource>(device, format);
    _io = _source->start();
    if (!_io || _source->error() != QAudio::NoError) {
      _source.reset();
      return QStringLiteral("the input device did not open");
    }
    QObject::connect(_io, &QIODevice::readyRead, _io, [this] { forward(); });
    QObject::connect(_source.get(), &QAudioSource::stateChanged, _source.get(), [this](QAudio::State) {
      if (_source && _source->error() != QAudio::NoError && _source->error() != _reported) {
        _reported = _source->error();
        _sink->error(QStringLiteral("record-error"), QStringLiteral("audio input error %1").arg(int(_reported)), {});
      }
    });
    return {};
  }

  // Tells the module the device is open: a chunk of no samples.
  void announceOpen() { _sink->success(QByteArray()); }

  void pause() {
    if (!_source) return;
    forward();
    _source->suspend();
  }
  void resume() {
    if (_source) _source->resume();
  }
  // Hands over what is left, closes the device and ends the stream.
  void stop() {
    if (!_source) return;
    forward();
    halt();
    _sink->endOfStream();
  }
  // Closes the device without a further event (the module stopped listening).
  void halt() {
    if (!_source) return;
    auto source = std::move(_source);
    _io = nullptr;
    source->stop();
  }

 private:
  void forward() {
    if (!_io) return;
    QByteArray bytes = _carry + _io->readAll();
    _carry.clear();
    if (bytes.size() % 2 != 0) {
      _carry = bytes.right(1);
      bytes.chop(1);
    }
    if (!bytes.isEmpty()) _sink->success(bytes);
  }

  std::shared_ptr<engine::EventSink> _sink;
  std::unique_ptr<QAudioSource> _source;
  QPointer<QIODevice> _io;
  QByteArray _carry;
  QAudio::Error _reported = QAudio::NoError;
};

struct RecordPluginState {
  AudioInputLookup defaultInput;
  QHash<QString, std::shared_ptr<RecordSession>> sessions;
};

QString recorderIdOf(const QVariant& args) { return args.toMap().value(QStringLiteral("recorderId")).toString(); }

}  // namespace

void RecordPluginRegisterWithInput(engine::PluginRegistrar* registrar, AudioInputLookup defaultInput) {
  auto state = std::make_shared<RecordPluginState>();
  state->defaultInput = std::move(defaultInput);

  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kRecord),
      [state](const QString& method, const QVariant& args, engine::MethodReply reply) {
        const QString id = recorderIdOf(args);
        auto session = state->sessions.value(id);
        if (method == QLatin1String("hasPermission")) {
          const QAudioDevice device = state->defaultInput();
          reply(engine::MethodResult::success(!device.isNull() && device.isFormatSupported(captureFormat())));
        } else if (method == QLatin1String("pause")) {
          if (session) session->pause();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("resume")) {
          if (session) session->resume();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("stop")) {
          state->sessions.remove(id);
          if (session) session->stop();
          reply(engine::MethodResult::success());
        } else if (method == QLatin1String("dispose")) {
          state->sessions.remove(id);
          if (session) session->halt();
          reply(engine::MethodResult::success());
        } else {
          reply(engine::MethodResult::notImplemented());
        }
      });

  engine::EventHandler events;
  events.onListen = [state](const QVariant& args, std::shared_ptr<engine::EventSink> sink) {
    const QString id = recorderIdOf(args);
    if (id.isEmpty()) return engine::MethodResult::error(QStringLiteral("bad-args"), QStringLiteral("no recorderId"));
    const QVariantMap config = args.toMap().value(QStringLiteral("config")).toMap();
    if (config.value(QStringLiteral("sampleRate")).toInt() != 16000 ||
        config.value(QStringLiteral("numChannels")).toInt() != 1 ||
        config.value(QStringLiteral("encoder")).toString() != QLatin1String("pcm16bits"))
      return engine::MethodResult::error(QStringLiteral("unsupported-config"),
                                         QStringLiteral("only 16 kHz mono pcm16bits is captured"));
    if (auto previous = state->sessions.take(id)) previous->halt();
    auto session = std::make_shared<RecordSession>(std::move(sink));
    const QString problem = session->start(state->defaultInput());
    if (!problem.isEmpty()) return engine::MethodResult::error(QStringLiteral("record-failed"), problem);
    QStringList missing;
    if (config.value(QStringLiteral("autoGain")).toBool()) missing << QStringLiteral("automatic gain");
    if (config.value(QStringLiteral("echoCancel")).toBool()) missing << QStringLiteral("echo cancellation");
    if (config.value(QStringLiteral("noiseSuppress")).toBool()) missing << QStringLiteral("noise suppression");
    if (!missing.isEmpty())
      qCInfo(lcRecordPlugin).noquote() << QStringLiteral("record: the platform's capture offers no ") +
                                              missing.join(QStringLiteral(", ")) +
                                              QStringLiteral("; recording the device's signal as delivered");
    state->sessions.insert(id, session);
    session->announceOpen();
    return engine::MethodResult::success();
  };
  events.onCancel = [state](const QVariant& args) {
    if (auto session = state->sessions.take(recorderIdOf(args))) session->halt();
  };
  registrar->channels().setEventHandler(QString::fromLatin1(plugin_channels::kRecordStream), events);
}

void RecordPluginRegister(engine::PluginRegistrar* registrar) {
  RecordPluginRegisterWithInput(registrar, [] { return QMediaDevices::defaultAudioInput(); });
}
