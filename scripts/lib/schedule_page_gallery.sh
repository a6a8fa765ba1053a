#!/usr/bin/env bash
# The Schedule tab (day view, week view with the "View" snack bar) and the Home tab's patient
# dropdown in a real window under a virtual screen: pictures of the whole screen in the light and
# dark themes and in Arabic from right to left. The page reads the document-database emulator, so
# run it with the peers:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/schedule_page_gallery.sh [folder]
#   (default folder: build/schedule-page-gallery)
set -euo pipefail
GALLERY_TOOL=schedule_page_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
