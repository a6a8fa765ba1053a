// Opening an address outside the application (the user's browser) through the host's URL launcher
// plugin. The caller decides whether the address is fit to open; this only passes it on.
#pragma once

#include <QUrl>

#include "base/async/task.h"

namespace url_launcher {

// True when the system took the address, false when it could not open it. Fails with
// PlatformException for an address the host refuses and MissingPluginException without a host.
Task<bool> launchUrl(QUrl url);

}  // namespace url_launcher
