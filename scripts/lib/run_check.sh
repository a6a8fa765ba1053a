#!/usr/bin/env bash
# The check of scripts/run as a newcomer uses it, on a machine without a screen: each case starts
# scripts/run in a session of its own and ends it another way; afterwards no process of that run may
# remain. The run's processes are found by a mark in their environment, which every child inherits,
# so that an emulator or worker that left its process group is found as well.
#   app-exits                   under `xvfb-run -a`, as the run advises without a screen. Once the
#                               window is up, the app's own clients work against the local cloud
#                               and find the demo clinic it seeded (build/tests/local_cloud_check,
#                               with the printed demo account); then the app ends and the script
#                               must stop everything it started
#   interrupted-while-running   Ctrl-C (SIGINT to the run's process group) while the app runs
#   interrupted-while-starting  Ctrl-C while the local cloud is still starting
# The two interrupted runs use a virtual screen of the check's own that outlives them, so that an
# app left running would show (under xvfb-run it would die with the screen).
# It prints the time from starting scripts/run to the app's first frame. scripts/test runs it;
# by hand: scripts/lib/run_check.sh [case …]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
CHECK="$BUILD_DIR/tests/local_cloud_check"
for tool in xvfb-run Xvfb python3 "$CHECK"; do
  command -v "$tool" >/dev/null || { echo "run-check: $tool is missing (run scripts/setup and scripts/build)" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/dizodu-run-check.XXXXXX)"
RUNNER=""
SCREEN=""
PEER_LOGS=()
finish() {
  if [ -n "$RUNNER" ] && kill -0 "$RUNNER" 2>/dev/null; then
    kill -TERM -- "-$RUNNER" 2>/dev/null || true
    wait "$RUNNER" 2>/dev/null || true
    wait_until_gone || true
  fi
  local logs
  for logs in "${PEER_LOGS[@]}"; do
    case "$logs" in /tmp/dizodu-peers.*) rm -rf "$logs" ;; esac
  done
  [ -z "$SCREEN" ] || kill "$SCREEN" 2>/dev/null || true
  rm -rf "$WORK"
}
trap finish EXIT

fail() {
  echo "run-check: FAILED ($CASE): $*" >&2
  # The run's output, without the demo account's password.
  grep -v 'password' "$WORK/$CASE.out" 2>/dev/null | tail -30 | sed 's/^/  | /' >&2 || true
  tail -30 "$WORK/$CASE.err" 2>/dev/null | sed 's/^/  | /' >&2 || true
  exit 1
}

seconds_since() { local ms=$(( ($(date +%s%N) - $1) / 1000000 )); printf '%d.%d s' $((ms / 1000)) $((ms % 1000 / 100)); }

# "pid name" of every process that carries this run's mark.
marked_processes() {
  local file pid
  for file in $(grep -l -a -F "DIZODU_RUN_CHECK_MARK=$MARK" /proc/[0-9]*/environ 2>/dev/null || true); do
    pid="${file#/proc/}"; pid="${pid%/environ}"
    [ -r "/proc/$pid/comm" ] && echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
  done
  return 0
}

# Waits up to 3 s for the marked processes to disappear (exiting ones take a moment); false when
# some remain, listed in $LEFT.
wait_until_gone() {
  local i
  for i in $(seq 1 30); do
    LEFT="$(marked_processes)"
    [ -z "$LEFT" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits until the run's output has a line starting with $1, up to $2 seconds; sets SEEN_AT to the
# time since the case started.
wait_for_output() {
  local deadline=$(( $(date +%s) + $2 ))
  until grep -q "^$1" "$WORK/$CASE.out" 2>/dev/null; do
    kill -0 "$RUNNER" 2>/dev/null || fail "scripts/run ended before printing \"$1\""
    [ "$(date +%s)" -lt "$deadline" ] || fail "no \"$1\" within $2 s"
    sleep 0.05
  done
  SEEN_AT="$(seconds_since "$START")"
}

# A virtual screen of the check's own, on a free display number; sets DISPLAY_OF_CHECK.
start_screen() {
  [ -z "$SCREEN" ] || return 0
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 -dpi 96 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  SCREEN=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display" ] || { echo "run-check: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  DISPLAY_OF_CHECK=":$(head -1 "$WORK/display")"
}

output_value() { sed -n "s/^run:   $1 *//p" "$WORK/$CASE.out" | head -1; }

run_case() {
  CASE="$1"
  MARK="$(python3 -c 'import secrets; print(secrets.token_hex(8))')"
  local status=0 setup_done cloud_ready
  START=$(date +%s%N)
  # As from a terminal: a session of its own, with Ctrl-C's signals at their defaults (a command
  # started in the background of a script would ignore them, and so could not trap them).
  local command=(xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" scripts/run)
  if [ "$CASE" != app-exits ]; then
    start_screen
    command=(env DISPLAY="$DISPLAY_OF_CHECK" scripts/run)
  fi
  env DIZODU_RUN_CHECK_MARK="$MARK" DIZODU_TRACE_FIRST_FRAME=1 python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
signal.signal(signal.SIGQUIT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "${command[@]}" >"$WORK/$CASE.out" 2>"$WORK/$CASE.err" &
  RUNNER=$!
  wait_for_output "run: starting the local cloud" 600
  setup_done="$SEEN_AT"
  PEER_LOGS+=("$(sed -n 's/^run: starting the local cloud (logs in \(.*\))$/\1/p' "$WORK/$CASE.out")")

  case "$CASE" in
    app-exits)
      wait_for_output "run: local cloud ready" 300
      cloud_ready="$SEEN_AT"
      wait_for_output "first-frame" 300
      echo "run-check: from starting scripts/run: set-up and build checked after $setup_done," \
        "local cloud ready after $cloud_ready, the app's first frame after $SEEN_AT"
      local email password app
      email="$(output_value e-mail)"; password="$(output_value password)"
      [ -n "$email" ] && [ -n "$password" ] || fail "no demo account was printed"
      grep -q "^run: demo clinic: " "$WORK/$CASE.out" || fail "the run did not say what the demo clinic holds"
      # The password is made per run, printed once and written to no log.
      ! grep -r -q -F -- "$password" "${PEER_LOGS[-1]}" || fail "the demo password appears in the cloud's logs"
      env FIREBASE_AUTH_EMULATOR_HOST="$(output_value FIREBASE_AUTH_EMULATOR_HOST=)" \
        FIRESTORE_EMULATOR_HOST="$(output_value FIRESTORE_EMULATOR_HOST=)" \
        DIZODU_FUNCTIONS_EMULATOR_HOST="$(output_value DIZODU_FUNCTIONS_EMULATOR_HOST=)" \
        FIREBASE_STORAGE_EMULATOR_HOST="$(output_value FIREBASE_STORAGE_EMULATOR_HOST=)" \
        DIZODU_DEMO_EMAIL="$email" DIZODU_DEMO_PASSWORD="$password" QT_QPA_PLATFORM=offscreen \
        "$CHECK" || fail "the app's clients do not work against the local cloud"
      app="$(marked_processes | awk '$2 == "notara" {print $1}')"
      [ -n "$app" ] || fail "the app is not running"
      kill -TERM "$app"
      ;;
    interrupted-while-running)
      wait_for_output "first-frame" 300
      kill -INT -- "-$RUNNER"
      ;;
    interrupted-while-starting)
      sleep 1
      grep -q "^run: local cloud ready" "$WORK/$CASE.out" && fail "the local cloud was ready too soon to interrupt its start"
      kill -INT -- "-$RUNNER"
      ;;
    *) echo "run-check: no case $CASE" >&2; exit 2 ;;
  esac

  local deadline=$(( $(date +%s) + 60 ))
  while kill -0 "$RUNNER" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "scripts/run did not end within 60 s"
    sleep 0.1
  done
  wait "$RUNNER" || status=$?
  RUNNER=""
  wait_until_gone || fail "processes of the run remain after it ended (status $status): $(echo $LEFT)"
  echo "run-check: $CASE: everything the run started has stopped (status $status, $(seconds_since "$START") in all)"
}

CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(app-exits interrupted-while-running interrupted-while-starting)
for c in "${CASES[@]}"; do run_case "$c"; done
