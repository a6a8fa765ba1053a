# Starting and stopping the local peers (emulators). Sourced by scripts/test and scripts/run.
# Each peer has a file scripts/lib/peer_<name>.sh that defines peer_<name>_start; a peer exports
# the variables through which the app and the tests find it (e.g. FIRESTORE_EMULATOR_HOST).
PEER_PIDS=()
PEERS_LOG_DIR="${PEERS_LOG_DIR:-$(mktemp -d /tmp/dizodu-peers.XXXXXX)}"

# A free TCP port on the loopback interface.
# A port below the kernel's ephemeral range (32768 and up): a port that the kernel hands out for
# port 0 can be handed out again, to a peer starting meanwhile, before our peer binds it.
free_port() {
  python3 -c '
import random, socket
for _ in range(200):
    port = random.randrange(20000, 32000)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
else:
    raise SystemExit("no free port")
'
}

# Starts a command in its own process group, logging to $PEERS_LOG_DIR/<name>.log; records its pid.
peer_spawn() {
  local name="$1"; shift
  setsid "$@" >"$PEERS_LOG_DIR/$name.log" 2>&1 < /dev/null &
  PEER_PIDS+=("$!")
}

# Waits until an HTTP URL answers (any status), up to $2 seconds.
wait_http() {
  local url="$1" timeout="${2:-60}" i
  for i in $(seq 1 $((timeout * 10))); do
    curl -s -o /dev/null --max-time 1 "$url" && return 0
    sleep 0.1
  done
  echo "peers: $url did not answer within ${timeout}s" >&2
  return 1
}

peers_stop() {
  local pid
  for pid in "${PEER_PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${PEER_PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  PEER_PIDS=()
}

# Starts every peer: the storage fake first, since the Functions emulator hands its address
# (FIREBASE_STORAGE_EMULATOR_HOST) to the functions it starts; then the others in the order of
# their file names.
peers_start_all() {
  local f name dir files
  dir="$(dirname "${BASH_SOURCE[0]}")"
  files=("$dir/peer_storage.sh")
  for f in "$dir"/peer_*.sh; do
    [ "$f" = "$dir/peer_storage.sh" ] || files+=("$f")
  done
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    source "$f"
    name="$(basename "$f" .sh)"
    name="${name#peer_}"
    "peer_${name}_start"
  done
}

peers_start_for_tests() { peers_start_all; }

# Starts firebase-tools emulators in folder $2 (made here), offline and on loopback only, logging to
# $PEERS_LOG_DIR/$1.log. $3 is the project, $4 the functions folder (empty: none), then one
# "emulator=port" pair for each emulator to run (auth, functions). The helper emulators it starts
# get free ports too (their defaults are fixed ports). Nothing leaves the loopback interface: a
# private configuration store without usage reporting and with the daily message counted as
# fetched, no update check, npm offline (the emulator asks npm for the newest functions SDK and
# waits for it otherwise), no probe of a cloud machine's metadata server, and the functions'
# definitions read from a file rather than from a server the SDK would open on every interface.
firebase_emulators_spawn() {
  local name="$1" dir="$2" project="$3" source="$4"; shift 4
  local root pair emulator only="" entries="" functions_line=""
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  mkdir -p "$dir/tmp" "$dir/config/configstore"
  for pair in "$@"; do
    emulator="${pair%%=*}"
    only="${only:+$only,}$emulator"
    entries+="    \"$emulator\": {\"host\": \"127.0.0.1\", \"port\": ${pair#*=}},"$'\n'
  done
  for emulator in hub logging eventarc tasks; do
    entries+="    \"$emulator\": {\"host\": \"127.0.0.1\", \"port\": $(free_port)},"$'\n'
  done
  # The emulator joins the functions folder to the configuration's folder: it must be relative.
  [ -z "$source" ] || functions_line="  \"functions\": {\"source\": \"$(realpath --relative-to="$dir" "$source")\"},"
  cat >"$dir/firebase.json" <<JSON
{
$functions_line
  "emulators": {
$entries    "ui": {"enabled": false},
    "singleProjectMode": true
  }
}
JSON
  printf '{"usage": false, "motd": {"fetched": %s}}\n' "$(date +%s000)" >"$dir/config/configstore/firebase-tools.json"
  peer_spawn "$name" env -C "$dir" HOME="$dir" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir/tmp" \
    CI=true NO_UPDATE_NOTIFIER=1 npm_config_offline=true \
    METADATA_SERVER_DETECTION=none FIREBASE_FUNCTIONS_DISCOVERY_OUTPUT_PATH=true \
    "$root/tools/node_modules/.bin/firebase" emulators:start --only "$only" --project "$project" \
    --config "$dir/firebase.json"
}
