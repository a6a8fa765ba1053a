#!/usr/bin/env bash
# The health form builder's question cards and Setup cards in a real window under a virtual screen:
# pictures in the light and dark themes and in Arabic from right to left, bare and with the type
# picker open.
#   scripts/lib/health_form_cards_gallery.sh [folder]      (default: build/health-form-cards-gallery)
set -euo pipefail
GALLERY_TOOL=health_form_cards_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
