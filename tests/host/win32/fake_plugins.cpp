// The plugins are adapters over the UI toolkit, which has no Windows build here: the host's
// Windows code is linked against this stand-in instead, which only asks the engine for one
// registrar so that a test can see that registration happened.
#ifdef _WIN32

#include "register_plugins.h"

void RegisterAllPlugins(engine::Engine* engine) { engine->GetRegistrarForPlugin("FakePlugins"); }

#endif  // _WIN32
