#!/usr/bin/env bash
# The Forms tab in a real window under a virtual screen: its four tabs, the Setup tab's stacked cards
# and the empty card, in the light and dark themes and in Arabic from right to left.
#   scripts/lib/forms_page_gallery.sh [folder]      (default: build/forms-page-gallery)
set -euo pipefail
GALLERY_TOOL=forms_page_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
