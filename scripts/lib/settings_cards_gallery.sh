#!/usr/bin/env bash
# The settings screen's account, plan, appearance and help cards in a real window under a virtual
# screen: pictures in the light and dark themes and in Arabic from right to left. Needs the
# document-database emulator:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/settings_cards_gallery.sh [folder]
#   (default folder: build/settings-cards-gallery)
set -euo pipefail
GALLERY_TOOL=settings_cards_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
