#!/usr/bin/env bash
# Prints, in one run, the figures of the work that could freeze the window: the UI thread's longest
# block while a day with very large booking documents is fetched and polled, the decode of a large
# all-patients answer beside a plain parse of it, the on-device visit page's rebuilds for another
# job's progress, the job store's read at start-up and first rewrite after it (1,000 thirty-minute
# visits), and the typing and list figures of the form builder, the recordings list and the scan
# search. Each goal is printed above its figures. Times are processor time unless said otherwise;
# run it on a quiet machine. Builds nothing: run scripts/build first.
#
#   scripts/lib/responsiveness_figures.sh [build folder]    (default: build)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BENCH="${1:-$ROOT/build}/benchmarks"
[[ -x "$BENCH/bench_job_store" ]] || { echo "responsiveness figures: no benchmarks in $BENCH (run scripts/build)" >&2; exit 1; }
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

section() { printf '\n== %s\n   goal: %s\n' "$1" "$2"; }
# Google Benchmark's table without its banner.
table() { "$@" --benchmark_repetitions="${REPETITIONS:-1}" 2>/dev/null | grep -E '^(Benchmark|[a-zA-Z].*(ms|us|ns) )'; }

section "UI thread while a day of bookings is fetched and polled" "no block over 16 ms"
"$BENCH/bench_day_poll_ui_block"

section "all-patients answer of the journal system, 20,000 patients" "decode within 2x of the plain parse"
table "$BENCH/bench_all_patients_decode"

section "on-device visit page, 100 progress reports and changes of another job" "0 rebuilds of the body"
table "$BENCH/bench_local_recording_detail"

section "job store of 1,000 thirty-minute visits (4500 words): read at start-up, first rewrite after it" \
  "300 ms and 200 ms (CPU column); the read's parts and the rewrite's check beside them"
REPETITIONS=5 table "$BENCH/bench_job_store" --benchmark_filter='(readAtStartUp|readFileOnly|parseOnly|matchOnly|firstRewriteAfterRead)/4500' \
  --benchmark_report_aggregates_only=true

section "form builder: a keystroke in the name field, the page at 1280 px" "16 ms each"
table "$BENCH/bench_health_form_builder" --benchmark_filter='keystrokeInName|rebuildBuilderPage/1280'

section "recordings list of 5,000 rows, one job changed" "16 ms"
table "$BENCH/bench_recordings_view" --benchmark_filter='rebuildOnJobChange'

section "scan search over 2,000 scans, a keystroke that keeps them all" "16 ms"
table "$BENCH/bench_scan_library_search" --benchmark_filter='keystrokeKeepingAll'
