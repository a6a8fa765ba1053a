#!/usr/bin/env bash
# Report layout editing in a real window under a virtual screen: pictures in the light and dark
# themes and in Arabic from right to left, and one real drag in the light look.
#   scripts/lib/analytics_layout_gallery.sh [folder]      (default: build/analytics-layout-gallery)
set -euo pipefail
GALLERY_TOOL=analytics_layout_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
