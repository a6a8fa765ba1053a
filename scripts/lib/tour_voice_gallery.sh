#!/usr/bin/env bash
# The guided tour's voice panel in a real window under a virtual screen: each voice status as the
# desktop card and as the compact sheet, light, dark and in Arabic from right to left.
#   scripts/lib/tour_voice_gallery.sh [folder]      (default: build/tour-voice-gallery)
GALLERY_TOOL=tour_voice_gallery GALLERY_SCREEN="${GALLERY_SCREEN:-1680x900x24}" exec "$(dirname "$0")/kv_gallery.sh" "$@"
