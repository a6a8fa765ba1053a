#!/usr/bin/env bash
# The first-run setup guide in a real window under a virtual screen: every step of the on-device and
# the cloud guide, in the light and dark themes and in Arabic from right to left. Needs the
# document-database emulator:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/setup_guide_gallery.sh [folder]
#   (default folder: build/setup-guide-gallery)
set -euo pipefail
GALLERY_TOOL=setup_guide_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
