#!/usr/bin/env bash
# The live recording views and the recorder pill in a real window under a virtual screen, while a
# scripted PCM stream "records": pictures in the light and dark themes and in Arabic from right to
# left.
#   scripts/lib/live_views_gallery.sh [folder]      (default: build/live-views-gallery)
set -euo pipefail
GALLERY_TOOL=live_views_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
