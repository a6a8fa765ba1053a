// The audio-player, printing and audio-recorder plugins live in a library of their own beside the
// executable, with the multimedia and print-support libraries that only they need. The host
// registers stand-ins for their channels and loads that library at the first call or listen on one
// of them, so that a start maps none of it.
#pragma once

namespace engine {
class PluginRegistrar;
}

// The library's one entry point: registers the plugin the registrar is named for; false for a
// name it does not know.
using MediaPluginRegisterFunction = bool (*)(engine::PluginRegistrar* registrar);
inline constexpr const char* kMediaPluginRegisterSymbol = "notara_media_plugin_register";

// Host side: stand-ins for the plugin's channels until the library is loaded. Each call and each
// listen loads it on first use and goes on to the plugin's own handler; when the library cannot be
// loaded, a call fails and a listen is refused with "channel-error", as on a channel nobody answers.
void AudioPlayerPluginRegisterOnFirstUse(engine::PluginRegistrar* registrar);
void PrintingPluginRegisterOnFirstUse(engine::PluginRegistrar* registrar);
void RecordPluginRegisterOnFirstUse(engine::PluginRegistrar* registrar);
