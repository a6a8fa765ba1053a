#!/usr/bin/env bash
# Runs one command with the test peers started (on free loopback ports) and stops them afterwards.
# For running tests by hand, outside scripts/test:
#   scripts/lib/with_peers.sh build/tests/test_cloud --gtest_filter='CloudAuthEmulator*'
#   scripts/lib/with_peers.sh bash -c 'cd build && ctest -R repositories'
# PEERS=auth limits the peers to the named ones (space-separated); by default all of them start.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/peers.sh"
trap peers_stop EXIT INT TERM
if [ -n "${PEERS:-}" ]; then
  for name in $PEERS; do
    source "$here/peer_$name.sh"
    "peer_${name}_start"
  done
else
  peers_start_all
fi
"$@"
