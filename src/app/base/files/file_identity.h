// Which file stands under a name: a regular file's identity as the file system gives it, never
// following a link. It is made of the file's device and number, the time it was made (where the
// file system keeps none, its last change of state), its size and its last write. A file that is
// put under the name later (a copy, a restore that keeps the old times, a file the user writes) has
// another identity, and so does the same file once written since; a file that is only read keeps
// its own.
//
// Used where the app must act only on a file it made itself: it takes the identity when it names
// the file (a removal that must wait) and acts only while the name still holds that identity.
#pragma once

#include <QString>
#include <optional>

namespace file_identity {

// The identity of the regular file at `path` itself; none when there is none there (nothing, a
// folder, a link, a device).
std::optional<QString> of(const QString& path);

// Whether something stands at `path` itself (a file, a folder, a link even to nothing).
bool entryExists(const QString& path);

}  // namespace file_identity
