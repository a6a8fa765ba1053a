#!/usr/bin/env bash
# The dialog of a start that cannot hold the documents folder (another computer's lock, an
# unreadable one, a running start of this computer, the question before opening here anyway) in a
# real window on a 1280×800 virtual screen; pictures of the whole screen, for a look by eye.
#   scripts/lib/already_running_gallery.sh [folder]     (default: build/already-running-gallery)
# GALLERY_WM=<window manager> (e.g. openbox) runs that window manager on the virtual screen first,
# so that the pictures show the dialog's title bar and icon.
set -euo pipefail
GALLERY_SCREEN="${GALLERY_SCREEN:-1280x800x24}" GALLERY_TOOL=already_running_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
