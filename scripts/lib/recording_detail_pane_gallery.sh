#!/usr/bin/env bash
# The cloud recording pane in a real window under a virtual screen: its summary, transcript and
# teeth tabs and a recording still uploading, in the light and dark themes and in Arabic.
#   scripts/lib/recording_detail_pane_gallery.sh [folder]      (default: build/recording-detail-pane-gallery)
set -euo pipefail
GALLERY_TOOL=recording_detail_pane_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
