#!/usr/bin/env bash
# The journal's settings cards in a real window under a virtual screen: pictures of the whole screen
# in the light and dark themes.
#   scripts/lib/journal_settings_gallery.sh [folder]      (default: build/journal-settings-gallery)
set -euo pipefail
GALLERY_TOOL=journal_settings_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
