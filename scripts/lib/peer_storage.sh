# The object-storage fake (build/bin/storage_fake, a loopback fake of the storage REST v0 subset;
# no storage emulator runs offline) on a free loopback port. Exports FIREBASE_STORAGE_EMULATOR_HOST.
peer_storage_start() {
  local root port bin
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  bin="$root/${BUILD_DIR:-build}/bin/storage_fake"
  if [ ! -x "$bin" ]; then
    echo "peers: $bin is missing (run scripts/build first)" >&2
    return 1
  fi
  port="$(free_port)"
  peer_spawn storage "$bin" --host 127.0.0.1 --port "$port"
  export FIREBASE_STORAGE_EMULATOR_HOST="127.0.0.1:$port"
  wait_http "http://$FIREBASE_STORAGE_EMULATOR_HOST/v0/b/probe/o" 20
}
