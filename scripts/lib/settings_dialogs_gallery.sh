#!/usr/bin/env bash
# The settings screen's confirmations (pilot seed, checklist delete, sign-out during a recording) in
# a real window under a virtual screen: pictures in the light and dark themes and in Arabic from right to left.
#   scripts/lib/settings_dialogs_gallery.sh [folder]      (default: build/settings-dialogs-gallery)
set -euo pipefail
GALLERY_TOOL=settings_dialogs_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
