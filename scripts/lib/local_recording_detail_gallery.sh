#!/usr/bin/env bash
# The on-device visit page under a virtual screen: queued, processing, done and signed, in the light
# and dark themes.
#   scripts/lib/local_recording_detail_gallery.sh [folder]      (default: build/local-recording-detail-gallery)
set -euo pipefail
GALLERY_TOOL=local_recording_detail_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
