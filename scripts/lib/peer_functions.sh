# The callable-functions peer: the Functions emulator of firebase-tools (tools/node_modules) serving
# the test functions of tests/support/functions, on free loopback ports, offline. Exports
# DIZODU_FUNCTIONS_EMULATOR_HOST=127.0.0.1:PORT for the app and the tests. Needs peers.sh
# (free_port, peer_spawn); stopped by process id with peers_stop. Ready in about 10 s; the first
# call of each function then takes a second or two more while its worker starts.

peer_functions_start() {
  local root dir rel project port hub logging eventarc tasks url i
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ ! -x "$root/tools/node_modules/.bin/firebase" ] || [ ! -d "$root/tests/support/functions/node_modules" ]; then
    echo "peers: firebase-tools or the test functions' packages are not installed (run scripts/setup)" >&2
    return 1
  fi
  project="$(sed -n 's/^set(DR_FIREBASE_PROJECT_ID "\([^"]*\)".*/\1/p' "$root/cmake/CloudProject.cmake")"
  dir="$(mktemp -d "$PEERS_LOG_DIR/functions.XXXXXX")"
  port="$(free_port)"; hub="$(free_port)"; logging="$(free_port)"; eventarc="$(free_port)"; tasks="$(free_port)"

  # The emulator joins the functions folder to the configuration's folder: it must be relative.
  # Every helper emulator it starts gets a free port too (their defaults are fixed ports).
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
  # Nothing beyond the loopback interface: a private configuration store without usage reporting
  # and with the CLI's daily message counted as fetched, no update check, and npm offline (the
  # emulator asks npm for the newest functions SDK and would wait 10 s for an answer otherwise).
  # Its own temporary folder keeps its hub locator file apart from other emulator processes. It
  # stays on loopback: no probe of a cloud machine's metadata server, and the functions' definitions
  # are read from a file rather than from a server the SDK would open on every interface.
  mkdir -p "$dir/config/configstore" "$dir/tmp"
  printf '{"usage": false, "motd": {"fetched": %s}}\n' "$(date +%s000)" >"$dir/config/configstore/firebase-tools.json"
  peer_spawn functions env -C "$dir" HOME="$dir" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir/tmp" \
    NO_UPDATE_NOTIFIER=1 npm_config_offline=true \
    METADATA_SERVER_DETECTION=none FIREBASE_FUNCTIONS_DISCOVERY_OUTPUT_PATH=true \
    "$root/tools/node_modules/.bin/firebase" emulators:start --only functions \
    --project "$project" --config "$dir/firebase.json"

  # Ready once a function answers (the port opens before the functions are loaded).
  url="http://127.0.0.1:$port/$project/europe-west3/echo"
  for i in $(seq 1 120); do
    if curl -s --max-time 10 -X POST -H 'Content-Type: application/json' -d '{"data":{}}' "$url" 2>/dev/null |
      grep -q '"result"'; then
      export DIZODU_FUNCTIONS_EMULATOR_HOST="127.0.0.1:$port"
      echo "peers: Functions emulator on $DIZODU_FUNCTIONS_EMULATOR_HOST (project $project)"
      return 0
    fi
    sleep 0.5
  done
  echo "peers: the Functions emulator did not load its functions in time" >&2
  tail -20 "$PEERS_LOG_DIR/functions.log" >&2
  return 1
}
