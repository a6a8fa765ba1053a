#!/usr/bin/env bash
# The setup guide's microphone step in a real window under a virtual screen: six steps in their
# states, in the light and dark themes and in Arabic from right to left.
#   scripts/lib/mic_test_gallery.sh [folder]      (default: build/mic-test-gallery)
set -euo pipefail
GALLERY_TOOL=mic_test_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
