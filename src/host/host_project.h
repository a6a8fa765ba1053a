// What the host starts the engine with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

struct HostProject {
  std::u16string assetsPath;
  std::u16string icuDataPath;
  std::u16string modulePath;
  std::string entrypoint;  // empty: the module's default entry point
  std::vector<std::string> entrypointArgs;
  int32_t engineOptions[3] = {0, 0, 0};
};

// The platform's path separator inside the data folder.
#if defined(_WIN32)
inline constexpr char16_t kHostPathSeparator = u'\\';
#else
inline constexpr char16_t kHostPathSeparator = u'/';
#endif

// The asset folder that the engine's build lays into the data folder.
inline constexpr const char16_t* kAssetFolderName = u"engine_assets";

// Relative paths of the assets, the ICU data and the module inside `dataFolder`.
HostProject MakeProjectPaths(const std::u16string& dataFolder);

// The engine's form of the project (UTF-8 paths).
engine::ProjectDesc ToEngineProject(const HostProject& project);

std::string Utf16ToUtf8(const std::u16string& text);
