#!/usr/bin/env bash
# A visit whose on-device note cannot be written, under a virtual screen: the Home tab with its
# notice and the visit's on-device pane, in English and in Arabic.
#   scripts/lib/note_unavailable_gallery.sh [folder]      (default: build/note-unavailable-gallery)
set -euo pipefail
GALLERY_TOOL=note_unavailable_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
