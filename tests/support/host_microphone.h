// The host's audio-recorder plugin and one PulseAudio server with a pipe source for the whole
// test program, shared by the tests that record through a real input device.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins/plugins.h"
#include "plugins/record_plugin.h"
#include "support/pulse_audio_server.h"

// The host's plugin on the registry while it lives.
class HostRecordPlugin {
 public:
  explicit HostRecordPlugin(AudioInputLookup lookup = {}) {
    if (lookup)
      RecordPluginRegisterWithInput(&_registrar, std::move(lookup));
    else
      RecordPluginRegister(&_registrar);
  }
  ~HostRecordPlugin() {
    engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(plugin_channels::kRecord), nullptr);
    engine::ChannelRegistry::instance().setEventHandler(QString::fromLatin1(plugin_channels::kRecordStream), {});
  }

 private:
  engine::PluginRegistrar _registrar{"RecordPlugin"};
};

// One server for the whole test process: Qt's audio backend connects once per process and keeps
// that connection, so a second server would never be seen. It ends with the test run.
class PulseAudioEnvironment : public ::testing::Environment {
 public:
  static PulseAudioServer* server(QString* whyNot) {
    static QString failure;
    if (!instance() && failure.isEmpty()) {
      instance() = PulseAudioServer::start(&failure);
      if (instance()) instance()->useForThisProcess();
    }
    if (whyNot) *whyNot = failure;
    return instance().get();
  }
  void TearDown() override { instance().reset(); }

 private:
  static std::unique_ptr<PulseAudioServer>& instance() {
    static std::unique_ptr<PulseAudioServer> server;
    return server;
  }
};
// Registered once for the whole test program, whichever test file uses it.
inline ::testing::Environment* const kPulseAudio = ::testing::AddGlobalTestEnvironment(new PulseAudioEnvironment);
