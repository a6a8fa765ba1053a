#pragma once

#include "engine/engine.h"

// Registers the fourteen platform plugins on the engine, in the fixed order of their registrar
// names (alphabetical).
void RegisterAllPlugins(engine::Engine* engine);
