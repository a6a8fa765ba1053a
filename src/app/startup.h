// The module's start-up: everything that runs once per process before the first screen.
#pragma once

#include <QStringList>

// Starts the application on the engine's event loop. The arguments are not read.
void startApplication(const QStringList& args);
