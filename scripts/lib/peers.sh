# Starting and stopping the local peers (emulators). Sourced by scripts/test and scripts/run.
# Each peer has a file scripts/lib/peer_<name>.sh that defines peer_<name>_start; a peer exports
# the variables through which the app and the tests find it (e.g. FIRESTORE_EMULATOR_HOST).
PEER_PIDS=()
PEERS_LOG_DIR="${PEERS_LOG_DIR:-$(mktemp -d /tmp/dizodu-peers.XXXXXX)}"

# A free TCP port on the loopback interface.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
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

# Starts every peer (in the order of their file names).
peers_start_all() {
  local f name
  for f in "$(dirname "${BASH_SOURCE[0]}")"/peer_*.sh; do
    [ -f "$f" ] || continue
    source "$f"
    name="$(basename "$f" .sh)"
    name="${name#peer_}"
    "peer_${name}_start"
  done
}

peers_start_for_tests() { peers_start_all; }
