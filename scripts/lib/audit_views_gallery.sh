#!/usr/bin/env bash
# The audit's settings card and checklist editor in a real window under a virtual screen: pictures
# in the light and dark themes and in Arabic from right to left.
#   scripts/lib/audit_views_gallery.sh [folder]      (default: build/audit-views-gallery)
set -euo pipefail
GALLERY_TOOL=audit_views_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
