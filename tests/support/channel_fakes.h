// Fake host handlers on the engine's channel registry, removed again when the fake goes away.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "engine/channels.h"

class FakeMethodHandler {
 public:
  using Answer = std::function<engine::MethodResult(const QString& method, const QVariant& args)>;
  FakeMethodHandler(QString channel, Answer answer) : _channel(std::move(channel)) {
    // The lambda holds its own copy of the answer and no pointer to the fake. It replies before it
    // returns, so a call is answered synchronously.
    engine::ChannelRegistry::instance().setMethodHandler(
        _channel, [answer](const QString& method, const QVariant& args, engine::MethodReply reply) {
          reply(answer(method, args));
        });
  }
  ~FakeMethodHandler() { engine::ChannelRegistry::instance().setMethodHandler(_channel, nullptr); }

 private:
  QString _channel;
};

// An event channel whose listens are kept, so that the test can send events to the last one.
class FakeEventHandler {
 public:
  explicit FakeEventHandler(QString channel) : _channel(std::move(channel)) {
    // The handlers share ownership of the state instead of capturing this, so a copy of them that
    // outlives the fake still writes to live memory.
    auto state = _state;
    engine::EventHandler handler;
    handler.onListen = [state](const QVariant& args, std::shared_ptr<engine::EventSink> sink) {
      state->arguments = args;
      state->sink = std::move(sink);
      ++state->listens;
      return engine::MethodResult::success();
    };
    // A cancel is only counted; the sink is kept, so a test can still send an event after it.
    handler.onCancel = [state](const QVariant&) { ++state->cancels; };
    engine::ChannelRegistry::instance().setEventHandler(_channel, handler);
  }
  ~FakeEventHandler() { engine::ChannelRegistry::instance().setEventHandler(_channel, {}); }

  // Needs an earlier listen, as the sink is null until then. Check listening() first; it turns
  // true with the first sink and stays so after a cancel.
  engine::EventSink& sink() { return *_state->sink; }
  bool listening() const { return _state->sink != nullptr; }
  QVariant arguments() const { return _state->arguments; }
  int listens() const { return _state->listens; }
  int cancels() const { return _state->cancels; }

 private:
  struct State {
    QVariant arguments;
    std::shared_ptr<engine::EventSink> sink;
    int listens = 0;
    int cancels = 0;
  };
  QString _channel;
  std::shared_ptr<State> _state = std::make_shared<State>();
};
