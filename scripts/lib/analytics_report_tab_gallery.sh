#!/usr/bin/env bash
# The report tab in a real window under a virtual screen: the whole report and the report while its
# layout is edited (one card hidden), in the light and dark themes and in Arabic from right to left.
#   scripts/lib/analytics_report_tab_gallery.sh [folder]      (default: build/analytics-report-tab-gallery)
set -euo pipefail
GALLERY_TOOL=analytics_report_tab_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
