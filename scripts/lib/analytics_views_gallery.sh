#!/usr/bin/env bash
# The analytics kit and charts in a real window under a virtual screen: pictures in the light and
# dark themes and in Arabic from right to left, each bare and with a bottom sheet open.
#   scripts/lib/analytics_views_gallery.sh [folder]      (default: build/analytics-views-gallery)
set -euo pipefail
GALLERY_TOOL=analytics_views_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
