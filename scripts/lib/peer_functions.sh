# The Functions emulator of firebase-tools, serving the callable functions of tests/support/functions
# on free loopback ports. Exports DIZODU_FUNCTIONS_EMULATOR_HOST (host:port). It works offline: the
# functions folder's packages are installed by scripts/setup, CI=true stops the message-of-the-day
# fetch and npm_config_offline stops the registry look-up of the newest functions SDK. Ready in
# about 8 s, the first call of each function taking another second or two to start its worker.
peer_functions_start() {
  local root dir rel project=demo-dizodurorari port hub logging eventarc tasks
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  port="$(free_port)"; hub="$(free_port)"; logging="$(free_port)"
  eventarc="$(free_port)"; tasks="$(free_port)"
  dir="$PEERS_LOG_DIR/functions"
  mkdir -p "$dir/tmp"
  # The emulator joins the source folder to the configuration's folder, so it must be relative.
  rel="$(realpath --relative-to="$dir" "$root/tests/support/functions")"
  cat >"$dir/firebase.json" <<JSON
{
  "functions": {"source": "$rel"},
  "emulators": {
    "functions": {"host": "127.0.0.1", "port": $port},
    "hub": {"host": "127.0.0.1", "port": $hub},
    "logging": {"host": "127.0.0.1", "port": $logging},
    "eventarc": {"host": "127.0.0.1", "port": $eventarc},
    "tasks": {"host": "127.0.0.1", "port": $tasks},
    "ui": {"enabled": false},
    "singleProjectMode": true
  }
}
JSON
  # Its own temporary folder keeps its hub locator file apart from other emulator processes.
  peer_spawn functions env CI=true npm_config_offline=true TMPDIR="$dir/tmp" \
    "$root/tools/node_modules/.bin/firebase" emulators:start \
    --only functions --project "$project" --config "$dir/firebase.json"
  export DIZODU_FUNCTIONS_EMULATOR_HOST="127.0.0.1:$port"
  # Ready once a function answers (the port opens before the functions are loaded).
  local url="http://$DIZODU_FUNCTIONS_EMULATOR_HOST/$project/europe-west3/echo" i
  for i in $(seq 1 120); do
    curl -s --max-time 10 -X POST -H 'Content-Type: application/json' -d '{"data":{}}' "$url" 2>/dev/null \
      | grep -q '"result"' && return 0
    sleep 0.5
  done
  echo "peers: the Functions emulator did not load its functions in time (log: $PEERS_LOG_DIR/functions.log)" >&2
  return 1
}
