#!/usr/bin/env bash
# The AI answer sheet in a real window under a virtual screen: while the question runs, with a chart,
# with a text-only answer and with an error, in the light and dark themes and in Arabic from right to
# left.
#   scripts/lib/analytics_ai_sheet_gallery.sh [folder]      (default: build/analytics-ai-sheet-gallery)
set -euo pipefail
GALLERY_TOOL=analytics_ai_sheet_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
