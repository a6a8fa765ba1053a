#!/usr/bin/env bash
# What one build of everything costs: processor time (user + system), wall time, the number of build
# and compile steps, the ten slowest steps, the build folder's size and the module's code size.
#
#   scripts/lib/build_cost.sh              a cold build, then a warm one from another copy
#   scripts/lib/build_cost.sh --cold-only  only the cold build
#
# cold: a copy of this tree (committed or not, without its build folders) built in a new folder with
#       the compiler cache switched off, so every step runs.
# warm: two more copies in other folders: the first fills a new, private compiler cache, the second is
#       built from it and measured, as a second clone of the repository sees it.
# It is a measurement, not a test: it prints figures and fails only when a build fails. Everything it
# makes lies below $BUILD_COST_DIR (default: a new folder under /tmp) and is removed at the end unless
# BUILD_COST_KEEP=1. JOBS=N sets the parallel compiler calls, as for scripts/build.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$(pwd)"
COLD_ONLY=0
for arg in "$@"; do
  case "$arg" in
    --cold-only) COLD_ONLY=1 ;;
    *) echo "usage: scripts/lib/build_cost.sh [--cold-only]" >&2; exit 2 ;;
  esac
done

WORK="${BUILD_COST_DIR:-$(mktemp -d /tmp/build-cost.XXXXXX)}"
mkdir -p "$WORK"
cleanup() { [ "${BUILD_COST_KEEP:-0}" = 1 ] || rm -rf "$WORK"; }
trap cleanup EXIT

# A copy of the working tree in $1: the tracked files as they are now, the installed npm packages
# beside them (scripts/setup put them there), no build folder.
copy_tree() {
  local dest="$1"
  mkdir -p "$dest"
  git ls-files -z --cached --others --exclude-standard | tar -C "$ROOT" --null -T - -cf - | tar -C "$dest" -xf -
  local dir
  for dir in tools/node_modules tools/dev_functions/node_modules tests/support/functions/node_modules; do
    [ -d "$ROOT/$dir" ] && mkdir -p "$dest/$(dirname "$dir")" && cp -a "$ROOT/$dir" "$dest/$dir"
  done
  (cd "$dest" && git init -q && git add -A >/dev/null 2>&1 || true)
}

# Builds the copy in $1 (into $1/build) and prints its figures under the heading $2.
measure() {
  local tree="$1" title="$2"
  local stats="$WORK/$(basename "$tree").rusage"
  echo
  echo "== $title"
  # The processor time of everything the build ran (ninja's children and theirs), from the kernel.
  python3 - "$tree" "$stats" <<'EOF'
import resource, subprocess, sys, time
tree, out = sys.argv[1], sys.argv[2]
start = time.monotonic()
rc = subprocess.call(["scripts/build"], cwd=tree, stdout=open(out + ".log", "w"), stderr=subprocess.STDOUT)
wall = time.monotonic() - start
use = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(out, "w") as f:
    f.write(f"{rc} {use.ru_utime:.0f} {use.ru_stime:.0f} {wall:.0f}\n")
EOF
  local rc user sys wall
  read -r rc user sys wall < "$stats"
  if [ "$rc" != 0 ]; then
    tail -40 "$stats.log" >&2
    echo "build_cost: the build in $tree failed" >&2
    exit 1
  fi
  printf 'processor time: %d s (user %d s + system %d s)\n' $((user + sys)) "$user" "$sys"
  printf 'wall time:      %d s on %d cores (JOBS=%s)\n' "$wall" "$(nproc)" "${JOBS:-$(nproc)}"
  python3 - "$tree/build/.ninja_log" <<'EOF'
import sys
steps = {}
for line in open(sys.argv[1]):
    if line.startswith("#"):
        continue
    start, end, _, target, _ = line.rstrip("\n").split("\t")
    steps[target] = int(end) - int(start)  # the last run of a step counts
compiles = [t for t in steps if t.endswith(".o") or t.endswith(".gch") or t.endswith(".obj")]
print(f"build steps:    {len(steps)} ({len(compiles)} compile steps)")
print("slowest steps:")
for target, ms in sorted(steps.items(), key=lambda kv: -kv[1])[:10]:
    print(f"  {ms / 1000:7.1f} s  {target}")
EOF
  printf 'build folder:   %s\n' "$(du -sh "$tree/build" | cut -f1)"
  # The module: the shared module the host loads and the shared library of its code, where there is
  # one. "code" is the machine code (.text); "read-only" adds the constant data (resources among it).
  local files=() f
  for f in "$tree/build/bin/data/app.so" "$tree"/build/bin/libapp_module.so; do
    [ -f "$f" ] && files+=("$f")
  done
  size -A "${files[@]}" | awk '$1 == ".text" { code += $2 } END { printf "module code:    %.1f MB (.text)", code / 1e6 }'
  size "${files[@]}" | awk 'NR > 1 { text += $1 } END { printf ", %.1f MB read-only in all\n", text / 1e6 }'
  if [ "${CCACHE_DISABLE:-}" != 1 ] && command -v ccache >/dev/null; then
    ccache --print-stats 2>/dev/null | awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
      $1 ~ /^cache_miss$/ { miss = $2 } END { printf "compiler cache: %d hits, %d misses\n", hits, miss }'
  fi
}

copy_tree "$WORK/cold"
CCACHE_DISABLE=1 measure "$WORK/cold" "cold: new folder, no compiler cache"
# The figures above are what matter; the folder itself is only in the way of the next builds.
rm -rf "$WORK/cold"

if [ "$COLD_ONLY" = 0 ]; then
  export CCACHE_DIR="$WORK/ccache"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
  copy_tree "$WORK/first"
  measure "$WORK/first" "filling a new compiler cache from one copy"
  rm -rf "$WORK/first"
  ccache --zero-stats >/dev/null
  copy_tree "$WORK/second"
  measure "$WORK/second" "warm: another copy in another folder, from that cache"
fi
