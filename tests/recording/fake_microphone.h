// A scripted microphone for the recorder's tests: the test pushes chunks, decides the permission
// and which native calls fail, and reads the calls the recorder made.
#pragma once

#include <QStringList>
#include <memory>

#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "platform/microphone_recorder.h"

struct FakeMicrophoneState {
  bool permission = true;
  bool permissionThrows = false;
  QStringList failing;  // methods that fail: "pause", "resume", "stop", "dispose"
  QStringList calls;
  std::optional<RecordConfig> config;
  StreamController<QByteArray> chunks;
  int listens = 0;
  // Whether the device answers a listen at once as open (an empty first chunk, as the host does);
  // otherwise the test decides: a chunk, or `refuse`.
  bool opensAtOnce = true;
  int created = 0;

  void push(const QByteArray& chunk) { chunks.add(chunk); }
  // The host's answer to a device that did not open: an error, then the end of the stream.
  void refuse(const QString& reason) {
    chunks.addError(std::make_exception_ptr(AppException(reason)));
    chunks.close();
  }
};

class FakeMicrophone : public MicrophoneRecorder {
 public:
  explicit FakeMicrophone(std::shared_ptr<FakeMicrophoneState> state) : _s(std::move(state)) { ++_s->created; }

  static std::function<std::unique_ptr<MicrophoneRecorder>()> factory(std::shared_ptr<FakeMicrophoneState> state) {
    return [state] { return std::make_unique<FakeMicrophone>(state); };
  }

  Task<bool> hasPermission() override {
    _s->calls << "hasPermission";
    if (_s->permissionThrows) throw AppException("no handler for the recorder");
    co_return _s->permission;
  }
  Stream<QByteArray> startStream(const RecordConfig& config) override {
    _s->calls << "startStream";
    _s->config = config;
    auto state = _s;
    const Stream<QByteArray> inner = _s->chunks.stream();
    return Stream<QByteArray>([state, inner](StreamListener<QByteArray> l) {
      ++state->listens;
      const auto onData = l.onData;
      Subscription subscription = inner.listen(std::move(l));
      if (state->opensAtOnce && onData) onData(QByteArray());
      return subscription;
    });
  }
  Task<void> pause() override { return call("pause"); }
  Task<void> resume() override { return call("resume"); }
  Task<void> stop() override { return call("stop"); }
  Task<void> dispose() override { return call("dispose"); }

 private:
  Task<void> call(QString method) {
    _s->calls << method;
    if (_s->failing.contains(method)) throw AppException(method + " refused by the platform");
    co_return;
  }
  std::shared_ptr<FakeMicrophoneState> _s;
};
