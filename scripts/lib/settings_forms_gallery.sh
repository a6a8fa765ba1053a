#!/usr/bin/env bash
# The settings cards of the health form and its QR code in a real window under a virtual screen,
# with and without templates and a QR image, in the light and dark themes and in Arabic from right
# to left.
#   scripts/lib/settings_forms_gallery.sh [folder]      (default: build/settings-forms-gallery)
set -euo pipefail
GALLERY_TOOL=settings_forms_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
