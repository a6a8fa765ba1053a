# The object-storage peer: build/bin/storage_fake, a loopback fake of the storage REST v0 subset
# (tests/support/storage_fake_server.h; no storage emulator runs offline), on a free loopback port.
# Exports FIREBASE_STORAGE_EMULATOR_HOST=127.0.0.1:PORT. Objects live in its memory only.
peer_storage_start() {
  local root bin port
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  bin="$root/${BUILD_DIR:-build}/bin/storage_fake"
  if [ ! -x "$bin" ]; then
    echo "peers: $bin is missing (run scripts/build first)" >&2
    return 1
  fi
  port="$(free_port)"
  peer_spawn storage "$bin" --host 127.0.0.1 --port "$port"
  wait_http "http://127.0.0.1:$port/v0/b/probe/o" 20 || { tail -20 "$PEERS_LOG_DIR/storage.log" >&2; return 1; }
  export FIREBASE_STORAGE_EMULATOR_HOST="127.0.0.1:$port"
  echo "peers: storage fake on $FIREBASE_STORAGE_EMULATOR_HOST"
}
