#!/usr/bin/env bash
# The compliance tab in a real window under a virtual screen: pictures in the light and dark themes
# and in Arabic from right to left.
#   scripts/lib/compliance_tab_gallery.sh [folder]      (default: build/compliance-tab-gallery)
set -euo pipefail
GALLERY_TOOL=compliance_tab_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
