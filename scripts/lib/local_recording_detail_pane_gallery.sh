#!/usr/bin/env bash
# The on-device visit's pane of the Recordings tab under a virtual screen: queued, processing, done,
# signed and failed, in the light and dark themes and in Arabic.
#   scripts/lib/local_recording_detail_pane_gallery.sh [folder]      (default: build/local-recording-detail-pane-gallery)
set -euo pipefail
GALLERY_TOOL=local_recording_detail_pane_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
