#!/usr/bin/env bash
# The voice profile card and the enrolment page in a real window under a virtual screen: pictures
# in the light and dark themes and in Arabic from right to left.
#   scripts/lib/voice_profile_gallery.sh [folder]      (default: build/voice-profile-gallery)
set -euo pipefail
GALLERY_TOOL=voice_profile_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
