// The audio-recorder plugin: captures the default input device as 16 kHz mono signed 16-bit PCM
// and streams it to the module (protocol in the module's platform/microphone_recorder.h).
#pragma once

#include <QAudioDevice>
#include <functional>

namespace engine {
class PluginRegistrar;
}

// Where the plugin finds its input device; tests give a host without one.
using AudioInputLookup = std::function<QAudioDevice()>;

void RecordPluginRegisterWithInput(engine::PluginRegistrar* registrar, AudioInputLookup defaultInput);
