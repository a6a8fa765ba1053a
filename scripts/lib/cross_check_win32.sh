#!/usr/bin/env bash
# Cross-compiles the host's Windows code and its resources with MinGW-w64 and links the executable
# and the Windows host test. The engine library needs the UI toolkit, which has no MinGW build
# here, so both link against the test's fake engine: for notara.exe this is a link check only.
# When Wine and Xvfb are installed, the Windows host test then runs, including a check of the
# executable's resources. Any compile, link or test failure fails the script.
#
#   scripts/lib/cross_check_win32.sh [output folder]    (default: build/cross-win32)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$(mkdir -p "${1:-$ROOT/build/cross-win32}" && cd "${1:-$ROOT/build/cross-win32}" && pwd)"

CXX=x86_64-w64-mingw32-g++
WINDRES=x86_64-w64-mingw32-windres
for tool in "$CXX" "$WINDRES" g++ ninja; do
  command -v "$tool" >/dev/null || { echo "cross-check: $tool is missing (run scripts/setup)" >&2; exit 1; }
done
LAUNCHER=""
command -v ccache >/dev/null && LAUNCHER="ccache "
source "$ROOT/scripts/lib/ccache_env.sh"

HOST_SOURCES=()
for f in "$ROOT"/src/host/win32/*.cpp; do HOST_SOURCES+=("$f"); done
HOST_SOURCES+=("$ROOT/src/host/host_project.cpp" "$ROOT/src/host/window_scaling.cpp")
TEST_DIR="$ROOT/tests/host/win32"

obj() { local rel="${1#"$ROOT"/}"; echo "obj/${rel//\//_}.o"; }
# The checkout may lie in a folder whose path holds spaces or other characters that Ninja or the
# shell read on their own: a path on a build line escapes Ninja's, a word of a command the shell's.
ninja_path() { local p="${1//\$/\$\$}"; p="${p// /\$ }"; printf '%s' "${p//:/\$:}"; }
shell_word() { local w="${1//\'/\'\\\'\'}"; w="'$w'"; printf '%s' "${w//\$/\$\$}"; }

# A small Ninja file: parallel and incremental, so that a rerun without changes costs nothing.
{
  cat <<NINJA
cxx = ${LAUNCHER}$CXX
cxxflags = -std=c++20 -O1 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0A00 $(
  ) -I$(shell_word "$ROOT/src/host") -I$(shell_word "$ROOT/src/host/win32") $(
  ) -I$(shell_word "$ROOT/src/engine/include") -I$(shell_word "$ROOT/tests/host") -I$(shell_word "$TEST_DIR")
ldflags = -static-libgcc -static-libstdc++
winlibs = -ldwmapi -lole32 -lshell32 -ladvapi32 -luser32 -lversion

rule cxx
  command = \$cxx \$cxxflags \$extra -MMD -MF \$out.d -c \$in -o \$out
  depfile = \$out.d
  deps = gcc
  description = CXX \$in
rule rc
  command = $WINDRES -I$(shell_word "$ROOT/src/host/win32") -I$(shell_word "$OUT") --preprocessor-arg=-MMD --preprocessor-arg=-MF --preprocessor-arg=\$out.d -O coff -i \$in -o \$out
  depfile = \$out.d
  deps = gcc
  description = RC \$in
rule dll
  command = $CXX \$ldflags -shared \$in -o \$out -Wl,--out-implib,\$implib \$winlibs
  description = DLL \$out
rule exe
  command = $CXX \$ldflags \$in -o \$out \$extra \$winlibs
  description = LINK \$out
rule native
  command = g++ -std=c++20 -O2 \$in -o \$out
  description = HOSTCXX \$in
rule run
  command = ./\$in \$out
  description = GEN \$out

build make_app_icon: native $(ninja_path "$ROOT/tools/app_icon/make_app_icon.cpp")
build notara.ico: run make_app_icon
build obj/notara.res.o: rc $(ninja_path "$ROOT/src/host/win32/notara.rc") | notara.ico $(ninja_path "$ROOT/src/host/win32/notara.exe.manifest")

build $(obj "$TEST_DIR/fake_engine.cpp"): cxx $(ninja_path "$TEST_DIR/fake_engine.cpp")
  extra = -DENGINE_BUILDING -DFAKE_ENGINE_BUILDING
build fake_engine.dll | libfake_engine.dll.a: dll $(obj "$TEST_DIR/fake_engine.cpp")
  implib = libfake_engine.dll.a
build $(obj "$TEST_DIR/fake_plugins.cpp"): cxx $(ninja_path "$TEST_DIR/fake_plugins.cpp")
build $(obj "$TEST_DIR/win32_host_test.cpp"): cxx $(ninja_path "$TEST_DIR/win32_host_test.cpp")
NINJA
  host_objs=() lib_objs=()
  for f in "${HOST_SOURCES[@]}"; do
    o="$(obj "$f")"
    echo "build $o: cxx $(ninja_path "$f")"
    host_objs+=("$o")
    [ "$(basename "$f")" = win_main.cpp ] || lib_objs+=("$o")
  done
  echo "build notara.exe: exe ${host_objs[*]} $(obj "$TEST_DIR/fake_plugins.cpp") obj/notara.res.o libfake_engine.dll.a"
  echo "  extra = -municode -mwindows"
  echo "build win32_host_test.exe: exe ${lib_objs[*]} $(obj "$TEST_DIR/fake_plugins.cpp") $(obj "$TEST_DIR/win32_host_test.cpp") libfake_engine.dll.a"
} > "$OUT/build.ninja.new"
if ! cmp -s "$OUT/build.ninja.new" "$OUT/build.ninja"; then mv "$OUT/build.ninja.new" "$OUT/build.ninja"; else rm "$OUT/build.ninja.new"; fi

seconds_since() { local ms=$(( ($(date +%s%N) - $1) / 1000000 )); printf '%d.%d s' $((ms / 1000)) $((ms % 1000 / 100)); }

start=$(date +%s%N)
if ! ninja -C "$OUT" -j "${JOBS:-$(nproc)}" >"$OUT/build.log" 2>&1; then
  cat "$OUT/build.log" >&2
  echo "cross-check: the Windows host code does not build" >&2
  exit 1
fi
echo "cross-check: Windows host code and resources compiled and linked ($(seconds_since "$start"))"

WINE=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null; then WINE="$(command -v "$candidate")"; break; fi
done
if [ -z "$WINE" ] || ! command -v xvfb-run >/dev/null; then
  echo "cross-check: Wine or Xvfb is not installed, so the Windows host test was built but not run"
  exit 0
fi

# Wine keeps its own Windows folder; its first start sets it up (a few seconds, once).
export WINEPREFIX="$OUT/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINESERVER="$(dirname "$WINE")/wineserver"
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver || true)"
stop_wineserver() { [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null || true; }
trap stop_wineserver EXIT
start=$(date +%s%N)
cd "$OUT"
status=0
timeout 180 xvfb-run -a -s "-screen 0 1920x1200x24" "$WINE" win32_host_test.exe notara.exe >test.log 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat test.log >&2
  echo "cross-check: the Windows host test FAILED (exit $status)" >&2
  exit 1
fi
echo "cross-check: Windows host test passed under Wine ($(seconds_since "$start"))"
