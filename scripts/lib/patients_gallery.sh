#!/usr/bin/env bash
# The Patients tab and a patient's page (with the answers being edited and the new-booking dialog)
# in a real window under a virtual screen: pictures of the whole screen in the light and dark themes
# and in Arabic from right to left. The pages read the document-database emulator, so run it with
# the peers:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/patients_gallery.sh [folder]
#   (default folder: build/patients-gallery)
set -euo pipefail
GALLERY_TOOL=patients_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
