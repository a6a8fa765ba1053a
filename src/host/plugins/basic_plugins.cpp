// Plugins whose platform side is not needed by the module yet: each answers its channel, and every
// method it does not offer answers "not implemented" as an unknown method would.
#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"

namespace {
void registerUnimplemented(engine::PluginRegistrar* registrar, const char* channel) {
  registrar->channels().setMethodHandler(
      QString::fromLatin1(channel),
      [](const QString&, const QVariant&, engine::MethodReply reply) { reply(engine::MethodResult::notImplemented()); });
}
}  // namespace

void CloudFirestorePluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kCloudFirestore); }
void FirebaseAppCheckPluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kFirebaseAppCheck); }
void FirebaseAuthPluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kFirebaseAuth); }
void FirebaseCorePluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kFirebaseCore); }
void FirebaseStoragePluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kFirebaseStorage); }
void LanguageModelPluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kLanguageModel); }
void PermissionHandlerPluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kPermissionHandler); }
void ScreenRetrieverPluginRegister(engine::PluginRegistrar* r) { registerUnimplemented(r, plugin_channels::kScreenRetriever); }
