# Starting and stopping the local peers (emulators). Sourced by scripts/test and scripts/run.
PEER_PIDS=()

# A free TCP port on the loopback interface.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

peers_stop() {
  local pid
  for pid in "${PEER_PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    # Each peer runs in its own process group: stop the whole group.
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${PEER_PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  PEER_PIDS=()
}

peers_start_for_tests() {
  :  # peers are added here as the cloud layer grows
}
