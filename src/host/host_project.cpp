/*
 * Turns one data folder into the description the engine is started with. MakeProjectPaths fills in
 * the three paths alone; a caller sets entry point, arguments and options on the result before
 * ToEngineProject copies it all, passing the paths through Utf16ToUtf8.
 */
#include "host_project.h"

HostProject MakeProjectPaths(const std::u16string& dataFolder) {
  HostProject project;
  project.assetsPath = dataFolder + kHostPathSeparator + kAssetFolderName;
  project.icuDataPath = dataFolder + kHostPathSeparator + u"icudtl.dat";
  project.modulePath = dataFolder + kHostPathSeparator + u"app.so";
  return project;
}

// Malformed UTF-16 at any position gives an empty string, never a partial one, so the result looks
// the same as for empty input.
std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i then
      // skips the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return {};  // lone low surrogate: not valid UTF-16
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

engine::ProjectDesc ToEngineProject(const HostProject& project) {
  engine::ProjectDesc desc;
  desc.assetsPath = Utf16ToUtf8(project.assetsPath);
  desc.icuDataPath = Utf16ToUtf8(project.icuDataPath);
  desc.modulePath = Utf16ToUtf8(project.modulePath);
  desc.entrypoint = project.entrypoint;
  desc.entrypointArgs = project.entrypointArgs;
  for (int i = 0; i < 3; ++i) desc.options[i] = project.engineOptions[i];
  return desc;
}
