// The entry point of the media plugins' library (see media_plugins.h).
#include <string_view>

#include "engine/channels.h"
#include "plugins/media_plugins.h"
#include "plugins/plugins.h"

// Matches the registrar's name exactly against three plugin names and runs that plugin's
// registration; an unknown name registers nothing. C linkage keeps the exported symbol unmangled,
// so lookup by plain name works.
extern "C" __attribute__((visibility("default"))) bool notara_media_plugin_register(engine::PluginRegistrar* registrar) {
  const std::string_view name = registrar->name();
  if (name == "AudioPlayerPlugin") {
    AudioPlayerPluginRegister(registrar);
  } else if (name == "PrintingPlugin") {
    PrintingPluginRegister(registrar);
  } else if (name == "RecordPlugin") {
    RecordPluginRegister(registrar);
  } else {
    return false;
  }
  return true;
}
