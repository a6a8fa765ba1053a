#!/usr/bin/env bash
# The check of scripts/setup as a new Debian machine meets it, without installing anything: it runs
# the working tree's scripts/setup in a clean clone of this repository, with stand-ins on a PATH of
# bare essentials for what a package manager would do:
#   dpkg-query  reports nothing installed (and exits 1, as it does for a missing name), or
#               everything installed;
#   apt-get     records its calls; installing npm puts the npm stand-in on the PATH;
#   npm         records its calls; `npm ci` leaves node_modules/.package-lock.json, as npm does;
#   sudo        records its calls and runs the command;
#   id          tells the user id of the case (root or an ordinary user), whoever runs the check.
# Cases:
#   new-machine-as-root      exits 0, updates the package lists, asks apt-get to install every
#                            package of the list (with Node.js, npm and Python, which the PATH
#                            lacks), and runs `npm ci` in each folder pinned by a package-lock.json
#   new-machine-with-sudo    the same as an ordinary user, through sudo
#   new-machine-no-sudo      an ordinary user without sudo: fails and says how to go on
#   all-installed            afterwards, with every package installed: installs nothing and prints
#                            nothing
# scripts/test runs it first; by hand: scripts/lib/setup_check.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d /tmp/dizodu-setup-check.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

git clone -q --no-hardlinks "$ROOT" "$WORK/clone"
cp "$ROOT/scripts/setup" "$WORK/clone/scripts/setup"
CLONE="$WORK/clone"
LOG="$WORK/calls"

# What the setup must ask for: its package list, and every folder pinned by a lock file.
mapfile -t EXPECTED_PACKAGES < <(
  sed -n '/^APT_PACKAGES=(/,/^)/p' "$CLONE/scripts/setup" | sed '1d;$d' | tr ' ' '\n' | sed '/^$/d'
  printf '%s\n' nodejs npm python3)
[ "${#EXPECTED_PACKAGES[@]}" -gt 10 ] || { echo "setup-check: no package list found in scripts/setup" >&2; exit 1; }
mapfile -t EXPECTED_NPM_DIRS < <(cd "$CLONE" && git ls-files '*package-lock.json' | xargs -r -n1 dirname)

# The stand-ins, and a PATH with nothing else than what every Debian has.
BIN="$WORK/bin"
STASH="$WORK/stash"
mkdir -p "$BIN" "$STASH"
for tool in bash env dirname basename cat cp mv rm mkdir touch ls cmp awk sed grep tr; do
  ln -s "$(type -P "$tool")" "$BIN/$tool"
done
cat >"$BIN/dpkg-query" <<'EOF'
#!/bin/bash
for a in "$@"; do
  case "$a" in
    -*) ;;
    *) if [ "$SETUP_CHECK_INSTALLED" = all ]; then echo "$a install ok installed"
       else echo "dpkg-query: no packages found matching $a" >&2; fi ;;
  esac
done
[ "$SETUP_CHECK_INSTALLED" = all ]
EOF
cat >"$BIN/apt-get" <<EOF
#!/bin/bash
echo "apt-get \$*" >>"$LOG"
case " \$* " in *" install "*" npm "*) cp "$STASH/npm" "$BIN/npm" ;; esac
exit 0
EOF
cat >"$STASH/npm" <<EOF
#!/bin/bash
echo "npm \$* in \$(pwd)" >>"$LOG"
if [ "\$1" = ci ]; then mkdir -p node_modules && cp package-lock.json node_modules/.package-lock.json; fi
exit 0
EOF
cat >"$STASH/sudo" <<EOF
#!/bin/bash
echo "sudo \$*" >>"$LOG"
exec "\$@"
EOF
# Only the stand-ins: chmod follows the links to the system's own tools.
chmod +x "$BIN/dpkg-query" "$BIN/apt-get" "$STASH"/*

# Whom the setup runs as, by the user id that `id -u` tells it (0: root), whoever runs this check.
user_is() {
  printf '#!/bin/bash\n[ "$1" = -u ] && { echo %s; exit 0; }\nexec %s "$@"\n' "$1" "$(type -P id)" >"$BIN/id"
  chmod +x "$BIN/id"
}

FAILED=0
fail() { echo "setup-check: FAILED ($CASE): $*" >&2; FAILED=1; }

# Runs scripts/setup in the clone as the case needs; sets STATUS.
run_setup() {
  CASE="$1" INSTALLED="$2"
  : >"$LOG"
  STATUS=0
  env -i PATH="$BIN" HOME="$WORK" SETUP_CHECK_INSTALLED="$INSTALLED" FIRESTORE_EMULATOR_JAR="$STASH/npm" \
    bash "$CLONE/scripts/setup" >"$WORK/out" 2>"$WORK/err" || STATUS=$?
}

# A new machine: node_modules absent, the npm stand-in not yet installed.
new_machine() {
  rm -f "$BIN/npm" "$BIN/sudo"
  user_is 0
  local dir
  for dir in "${EXPECTED_NPM_DIRS[@]}"; do rm -rf "${CLONE:?}/$dir/node_modules"; done
}

expect_full_install() {
  [ "$STATUS" -eq 0 ] || { fail "exit status $STATUS"; sed 's/^/  | /' "$WORK/err" >&2; return; }
  local install p dir
  install="$(grep -E '^apt-get .*install ' "$LOG" | head -1)"
  grep -q -E '^apt-get .*update' "$LOG" || fail "apt-get update was not called"
  [ -n "$install" ] || { fail "apt-get install was not called"; return; }
  for p in "${EXPECTED_PACKAGES[@]}"; do
    [[ " $install " == *" $p "* ]] || fail "apt-get install lacks $p"
  done
  for dir in "${EXPECTED_NPM_DIRS[@]}"; do
    grep -q -x "npm ci .* in $CLONE/$dir" "$LOG" || fail "npm ci was not run in $dir"
  done
}

new_machine
run_setup new-machine-as-root none
expect_full_install

new_machine
cp "$STASH/sudo" "$BIN/sudo"
user_is 1000
run_setup new-machine-with-sudo none
expect_full_install
if [ -n "$(grep '^apt-get' "$LOG" || true)" ] && [ "$(grep -c '^sudo apt-get' "$LOG")" -ne "$(grep -c '^apt-get' "$LOG")" ]; then
  fail "apt-get ran without sudo"
fi

new_machine
user_is 1000
run_setup new-machine-no-sudo none
[ "$STATUS" -ne 0 ] || fail "exit status 0 although it could not install"
grep -q sudo "$WORK/err" || fail "no word on sudo: $(cat "$WORK/err")"
! grep -q '^apt-get' "$LOG" || fail "apt-get ran as an ordinary user without sudo"

# Everything installed (the clone's node_modules are those of the first case's npm ci).
new_machine
run_setup new-machine-as-root none
run_setup all-installed all
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$LOG" ] || fail "it installed: $(tr '\n' ';' <"$LOG")"
[ ! -s "$WORK/out" ] && [ ! -s "$WORK/err" ] || fail "it printed: $(cat "$WORK/out" "$WORK/err" | head -5)"

[ "$FAILED" -eq 0 ] || exit 1
echo "setup-check: scripts/setup installs everything on a new machine and nothing where all is installed"
