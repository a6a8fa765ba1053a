// The files the app makes of an on-device recording, known by their names in the documents folder
// (which is the user's own Documents folder, beside the user's files): the audio "anon_<id>.wav"
// (RecordingUploadsRepo::anonymousLocalWavFileName), its draft "anon_<id>.draft" (RecordingDraft)
// and the copies that writes of the draft cut short left ("anon_<id>.draft.writing-XXXXXX",
// owner_only_file). A copy kept aside of a draft that did not read whole (set_aside) is the user's
// to take, never one of these. Names are compared exactly, letter case included.
//
// The app acts (takes up, removes) only on its own files: an entry of one of these names directly
// in the documents folder, found there with every link of the path leading to it followed, that is
// itself a regular file (no folder, no link, no device). Every other path, also one a stored visit
// or a removal mark names, is no file of a recording's.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace recording_files {

// Whether `name` is the name the app gives a recording's audio.
bool isAudioName(const QString& name);
// The name of the audio of the recording whose file is named `name` (the audio itself, its draft,
// a copy of its draft); none for a name the app gives no file of a recording.
std::optional<QString> audioNameOf(const QString& name);

// The documents folder as it is found (links followed); none when it is not there.
std::optional<QString> resolvedFolder(const QString& folder);

// The audio path of a recording in `folder` as `audioPath` names it, resolved: in the folder found
// with its links followed, under its own name. None when the path leads anywhere else (`..`, a
// link to another folder, a subfolder) or its name is not an audio name the app gives. The file
// itself need not be there.
std::optional<QString> recordingIn(const QString& folder, const QString& audioPath);

// The paths of the recording's files that are there and are the app's own (see above): its audio
// unless `keepAudio`, its draft, the copies of its draft. `audio` is a path `recordingIn` gave. An
// entry under one of those names that is not a regular file is added to `others`.
QStringList ownFilesOf(const QString& audio, bool keepAudio, QStringList* others = nullptr);

// Whether the entry at `path` is one of the app's own files of a recording in `folder`: the path
// resolved as `recordingIn` does and a regular file under a name audioNameOf knows.
bool isOwnFile(const QString& folder, const QString& path);

}  // namespace recording_files
