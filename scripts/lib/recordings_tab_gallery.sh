#!/usr/bin/env bash
# The Recordings tab's view (list, day groups, detail beside it at 1120 px, alone at 1119 px) in a
# real window under a virtual screen: pictures of the whole screen in the light and dark themes
# and in Arabic from right to left.
#   scripts/lib/recordings_tab_gallery.sh [folder]   (default folder: build/recordings-tab-gallery)
set -euo pipefail
GALLERY_TOOL=recordings_tab_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
