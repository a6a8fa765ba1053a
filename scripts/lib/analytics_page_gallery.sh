#!/usr/bin/env bash
# The analytics page (Report, My reports, Compliance) in a real window under a virtual screen, over
# the document-database emulator: pictures in the light and dark themes and in Arabic from right
# to left.
#   scripts/lib/analytics_page_gallery.sh [folder]      (default: build/analytics-page-gallery)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
PEERS=firestore exec "$here/with_peers.sh" env GALLERY_TOOL=analytics_page_gallery "$here/kv_gallery.sh" "$@"
