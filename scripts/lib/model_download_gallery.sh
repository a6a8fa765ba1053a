#!/usr/bin/env bash
# The local model download card in a real window under a virtual screen: pictures in the light and
# dark themes and in Arabic from right to left, each bare and with a row's menu open.
#   scripts/lib/model_download_gallery.sh [folder]      (default: build/model-download-gallery)
set -euo pipefail
GALLERY_TOOL=model_download_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
