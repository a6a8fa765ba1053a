#!/usr/bin/env bash
# The health form builder's view kit and dialogs in a real window under a virtual screen: pictures
# in the light and dark themes and in Arabic from right to left, the kit bare and with the text
# prompt, the delete confirmation and the template picker open.
#   scripts/lib/health_form_views_gallery.sh [folder]      (default: build/health-form-views-gallery)
set -euo pipefail
GALLERY_TOOL=health_form_views_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
