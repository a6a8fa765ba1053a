#!/usr/bin/env bash
# The report's cards and states in a real window under a virtual screen: pictures in the light and
# dark themes and in Arabic from right to left.
#   scripts/lib/analytics_report_cards_gallery.sh [folder]      (default: build/analytics-report-cards-gallery)
set -euo pipefail
GALLERY_TOOL=analytics_report_cards_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
