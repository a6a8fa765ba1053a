// The operating system and processor of the running build, such as "windows_x64" or "linux_arm64".
#pragma once

#include <QString>

QString currentRuntimeAbi();
