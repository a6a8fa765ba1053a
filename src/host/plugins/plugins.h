// Registration functions of the host's platform plugins: adapters over Qt that answer the
// module's channels (see engine/plugin_channels.h).
#pragma once

namespace engine {
// Declares registration functions that take just a registrar pointer, so this forward declaration
// is enough and includers need not pull in the engine's channel header.
class PluginRegistrar;
}

void AudioPlayerPluginRegister(engine::PluginRegistrar* registrar);
void CloudFirestorePluginRegister(engine::PluginRegistrar* registrar);
void ConnectivityPluginRegister(engine::PluginRegistrar* registrar);
void FirebaseAppCheckPluginRegister(engine::PluginRegistrar* registrar);
void FirebaseAuthPluginRegister(engine::PluginRegistrar* registrar);
void FirebaseCorePluginRegister(engine::PluginRegistrar* registrar);
void FirebaseStoragePluginRegister(engine::PluginRegistrar* registrar);
void LanguageModelPluginRegister(engine::PluginRegistrar* registrar);
void PermissionHandlerPluginRegister(engine::PluginRegistrar* registrar);
// Uses default PrintingPluginOptions: the native file dialog, the documents folder and no preset
// output file.
void PrintingPluginRegister(engine::PluginRegistrar* registrar);
// Looks up the default audio input again at each permission check and each accepted listen, rather
// than once here.
void RecordPluginRegister(engine::PluginRegistrar* registrar);
void ScreenRetrieverPluginRegister(engine::PluginRegistrar* registrar);
void UrlLauncherPluginRegister(engine::PluginRegistrar* registrar);
void WindowManagerPluginRegister(engine::PluginRegistrar* registrar);
