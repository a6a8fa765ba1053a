#!/usr/bin/env bash
# The scanned-documents list page, its empty state and its settings card in a real window under a
# virtual screen: pictures in the light and dark themes and in Arabic from right to left.
#   scripts/lib/scanned_documents_gallery.sh [folder]      (default: build/scanned-documents-gallery)
set -euo pipefail
GALLERY_TOOL=scanned_documents_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
