#!/usr/bin/env bash
# The cloud recording detail page in a real window under a virtual screen: the clinic's own register
# with developer mode and the journal mode with its summary configuration, in the light and dark
# themes and in Arabic.
#   scripts/lib/recording_detail_page_gallery.sh [folder]      (default: build/recording-detail-page-gallery)
set -euo pipefail
GALLERY_TOOL=recording_detail_page_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
