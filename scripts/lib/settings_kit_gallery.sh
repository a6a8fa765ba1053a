#!/usr/bin/env bash
# The settings card kit's gallery in a real window under a virtual screen: pictures of the whole
# screen in the light and dark themes and in Arabic from right to left, with one dropdown open.
#   scripts/lib/settings_kit_gallery.sh [folder]      (default: build/settings-kit-gallery)
set -euo pipefail
GALLERY_TOOL=settings_kit_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
