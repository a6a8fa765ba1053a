#!/usr/bin/env bash
# The shell frame in a real window under a virtual screen at three widths (drawer, rail, expanded
# sidebar) with the recorder pill over the content: pictures in the light and dark themes and in
# Arabic from right to left.
#   scripts/lib/shell_frame_gallery.sh [folder]      (default: build/shell-frame-gallery)
set -euo pipefail
GALLERY_TOOL=shell_frame_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
