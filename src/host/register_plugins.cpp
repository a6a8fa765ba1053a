/*
 * Wires the platform plugins into a newly created engine by asking it for a registrar under each
 * plugin's name and handing that registrar to the plugin's registration function.
 */
#include "register_plugins.h"

#include "plugins/media_plugins.h"
#include "plugins/plugins.h"

// The engine is dereferenced without a test, so it must not be null; HostWindow::OnViewCreated
// returns early when the controller has no engine.
void RegisterAllPlugins(engine::Engine* engine) {
  // Audio, printing and recording go through the OnFirstUse form of registration, the other
  // plugins through the plain one.
  AudioPlayerPluginRegisterOnFirstUse(engine->GetRegistrarForPlugin("AudioPlayerPlugin"));
  CloudFirestorePluginRegister(engine->GetRegistrarForPlugin("CloudFirestorePlugin"));
  ConnectivityPluginRegister(engine->GetRegistrarForPlugin("ConnectivityPlugin"));
  FirebaseAppCheckPluginRegister(engine->GetRegistrarForPlugin("FirebaseAppCheckPlugin"));
  FirebaseAuthPluginRegister(engine->GetRegistrarForPlugin("FirebaseAuthPlugin"));
  FirebaseCorePluginRegister(engine->GetRegistrarForPlugin("FirebaseCorePlugin"));
  FirebaseStoragePluginRegister(engine->GetRegistrarForPlugin("FirebaseStoragePlugin"));
  LanguageModelPluginRegister(engine->GetRegistrarForPlugin("LanguageModelPlugin"));
  PermissionHandlerPluginRegister(engine->GetRegistrarForPlugin("PermissionHandlerPlugin"));
  PrintingPluginRegisterOnFirstUse(engine->GetRegistrarForPlugin("PrintingPlugin"));
  RecordPluginRegisterOnFirstUse(engine->GetRegistrarForPlugin("RecordPlugin"));
  ScreenRetrieverPluginRegister(engine->GetRegistrarForPlugin("ScreenRetrieverPlugin"));
  UrlLauncherPluginRegister(engine->GetRegistrarForPlugin("UrlLauncherPlugin"));
  WindowManagerPluginRegister(engine->GetRegistrarForPlugin("WindowManagerPlugin"));
}
