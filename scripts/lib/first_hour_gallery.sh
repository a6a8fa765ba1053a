#!/usr/bin/env bash
# A user's first screens in a real window on a 1280×800 virtual screen: the Home tab, the booking
# editor over it and its date picker, the Settings tab's plan card and checklists, in English and
# Arabic (or the languages of GALLERY_LANGUAGES, e.g. "en,sv,uk,ar"); pictures of the whole
# screen, for a look by eye. The Settings tab reads the document-database emulator:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/first_hour_gallery.sh [folder]
#   (default folder: build/first-hour-gallery)
# GALLERY_WM=<window manager> (e.g. openbox) runs that window manager on the virtual screen first;
# its pictures end in "-wm".
set -euo pipefail
GALLERY_SCREEN="${GALLERY_SCREEN:-1280x800x24}" GALLERY_TOOL=first_hour_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
