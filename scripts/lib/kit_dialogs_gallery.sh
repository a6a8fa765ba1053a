#!/usr/bin/env bash
# The kit's file chooser in the four languages and the About text in Swedish and Arabic, in a real
# window on a 1280×800 virtual screen (GALLERY_SCREEN=1280x720x24 for a shorter one); pictures of
# the whole screen, for a look by eye.
#   scripts/lib/kit_dialogs_gallery.sh [folder]     (default: build/kit-dialogs-gallery)
# GALLERY_WM=<window manager> (e.g. openbox) runs that window manager on the virtual screen first.
set -euo pipefail
GALLERY_SCREEN="${GALLERY_SCREEN:-1280x800x24}" GALLERY_TOOL=kit_dialogs_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
