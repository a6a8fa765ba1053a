// The identifier source of the system.
#pragma once

#include <QString>

class AppIds {
 public:
  // A new random version-4 UUID in its 36-character lower-case text form.
  static QString uuidV4();
};
