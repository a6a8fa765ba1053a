#!/usr/bin/env bash
# The health form builder page in a real window under a virtual screen: wide with the preview pane,
# narrow, and with its edited language switched off, in the light and dark themes and in Arabic
# from right to left.
#   scripts/lib/health_form_builder_gallery.sh [folder]      (default: build/health-form-builder-gallery)
set -euo pipefail
GALLERY_TOOL=health_form_builder_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
