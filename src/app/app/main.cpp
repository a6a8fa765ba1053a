// The module's one exported entry point. The host passes its command-line arguments (UTF-8,
// without the program name); nothing else crosses from the host into the module.
#include <QString>
#include <QStringList>

#include "app/startup.h"

extern "C" __attribute__((visibility("default"))) int app_main(int argc, const char* const* argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
  startApplication(args);
  return 0;
}
