#!/usr/bin/env bash
# The Home tab's developer process-queue panel in a real window under a virtual screen: the panel
# during a run, the sheet of queued files and the result dialog, in the light and dark themes and
# in Arabic.
#   scripts/lib/process_queue_gallery.sh [folder]      (default: build/process-queue-gallery)
set -euo pipefail
GALLERY_TOOL=process_queue_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
