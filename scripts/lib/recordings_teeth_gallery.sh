#!/usr/bin/env bash
# The teeth tab of a recording's detail pane in a real window under a virtual screen: pictures in the
# light and dark themes and in Arabic from right to left.
#   scripts/lib/recordings_teeth_gallery.sh [folder]      (default: build/recordings-teeth-gallery)
set -euo pipefail
GALLERY_TOOL=recordings_teeth_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
