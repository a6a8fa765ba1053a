# The identity peer: the Auth emulator of firebase-tools (tools/node_modules), on a free loopback
# port, offline. Exports FIREBASE_AUTH_EMULATOR_HOST=127.0.0.1:PORT for the app and the tests.
# Needs peers.sh (free_port, peer_spawn, wait_http); stopped by process id with peers_stop.

peer_auth_start() {
  local root dir port hub logging project
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ ! -x "$root/tools/node_modules/.bin/firebase" ]; then
    echo "peers: firebase-tools is not installed (run scripts/setup)" >&2
    return 1
  fi
  project="$(sed -n 's/^set(DR_FIREBASE_PROJECT_ID "\([^"]*\)".*/\1/p' "$root/cmake/CloudProject.cmake")"
  dir="$(mktemp -d "$PEERS_LOG_DIR/auth.XXXXXX")"
  port="$(free_port)"; hub="$(free_port)"; logging="$(free_port)"

  # The emulator hub and the logging port default to fixed ports; give them free ones too.
  cat >"$dir/firebase.json" <<JSON
{
  "emulators": {
    "auth": {"host": "127.0.0.1", "port": $port},
    "hub": {"host": "127.0.0.1", "port": $hub},
    "logging": {"host": "127.0.0.1", "port": $logging},
    "ui": {"enabled": false}
  }
}
JSON
  # A private configuration store: no usage reporting, and the CLI's daily message counts as
  # fetched, so nothing reaches beyond the loopback interface.
  mkdir -p "$dir/config/configstore"
  printf '{"usage": false, "motd": {"fetched": %s}}\n' "$(date +%s000)" >"$dir/config/configstore/firebase-tools.json"

  peer_spawn auth env -C "$dir" HOME="$dir" XDG_CONFIG_HOME="$dir/config" NO_UPDATE_NOTIFIER=1 \
    "$root/tools/node_modules/.bin/firebase" emulators:start --only auth \
    --project "$project" --config "$dir/firebase.json"
  wait_http "http://127.0.0.1:$port/" 120 || { tail -20 "$PEERS_LOG_DIR/auth.log" >&2; return 1; }
  export FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$port"
  echo "peers: Auth emulator on $FIREBASE_AUTH_EMULATOR_HOST (project $project)"
}
