// Folders of personal data on the device (recordings, drafts, the voice profile, playback copies,
// the training outbox, the preferences): each folder this system makes is readable, writable and
// enterable by the user only (0700) from the moment it exists, never tightened after the fact. On
// Windows the folders under the user's profile already restrict access, and the modes are ignored.
#pragma once

#include <QString>

namespace owner_only_folder {

// Makes `path` and every missing folder above it, each the user's only; folders that exist already
// (the user's own documents folder, say) keep their modes. Whether `path` is a folder afterwards.
bool create(const QString& path);

// The same, and `path` itself, when it exists already and others may use it, is made the user's
// only: for a folder that belongs to this system alone.
bool make(const QString& path);

}  // namespace owner_only_folder
