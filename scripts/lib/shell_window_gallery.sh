#!/usr/bin/env bash
# The whole signed-in window (title bar, sidebar or drawer, page and recorder pill) in a real window
# under a virtual screen at three widths, and with a menu, the Languages submenu and the keyboard
# shortcuts dialog open: pictures in the light and dark themes and in Arabic from right to left.
#   scripts/lib/shell_window_gallery.sh [folder]      (default: build/shell-window-gallery)
set -euo pipefail
GALLERY_SCREEN="${GALLERY_SCREEN:-1400x900x24}" GALLERY_TOOL=shell_window_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
