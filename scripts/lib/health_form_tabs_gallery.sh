#!/usr/bin/env bash
# The health form builder's four tabs in a real window under a virtual screen: pictures in the light
# and dark themes and in Arabic from right to left.
#   scripts/lib/health_form_tabs_gallery.sh [folder]      (default: build/health-form-tabs-gallery)
set -euo pipefail
GALLERY_TOOL=health_form_tabs_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
