#!/usr/bin/env bash
# The Settings tab in a real window under a virtual screen: signed out and in, at 1120 and 1119 px,
# in the light and dark themes and in Arabic from right to left. Needs the document-database
# emulator:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/settings_page_gallery.sh [folder]
#   (default folder: build/settings-page-gallery)
set -euo pipefail
GALLERY_TOOL=settings_page_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
