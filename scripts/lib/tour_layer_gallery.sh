#!/usr/bin/env bash
# The guided tour over the whole signed-in window under a virtual screen: a step with its spotlight,
# the sidebar step, the resume chip and the voice step, light, dark and in Arabic from right to left.
#   scripts/lib/tour_layer_gallery.sh [folder]      (default: build/tour-layer-gallery)
GALLERY_TOOL=tour_layer_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
