# The callable-functions peer: the Functions emulator of firebase-tools (tools/node_modules) serving
# the test functions of tests/support/functions, on free loopback ports, offline. Exports
# DIZODU_FUNCTIONS_EMULATOR_HOST=127.0.0.1:PORT for the app and the tests. Needs peers.sh
# (free_port, peer_spawn); stopped by process id with peers_stop. Ready in about 10 s; the first
# call of each function then takes a second or two more while its worker starts.

peer_functions_start() {
  local root dir project port url i
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ ! -x "$root/tools/node_modules/.bin/firebase" ] || [ ! -d "$root/tests/support/functions/node_modules" ]; then
    echo "peers: firebase-tools or the test functions' packages are not installed (run scripts/setup)" >&2
    return 1
  fi
  project="$(sed -n 's/^set(DR_FIREBASE_PROJECT_ID "\([^"]*\)".*/\1/p' "$root/cmake/CloudProject.cmake")"
  dir="$(mktemp -d "$PEERS_LOG_DIR/functions.XXXXXX")"
  port="$(free_port)"
  # Its own folder (and temporary folder) keeps its hub locator file apart from other emulators.
  firebase_emulators_spawn functions "$dir" "$project" "$root/tests/support/functions" "functions=$port"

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
