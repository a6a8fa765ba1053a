# The local cloud of scripts/run: every cloud service the app uses, on free loopback ports, so that
# the app works on a machine without any cloud account. Sourced after peers.sh; everything it starts
# is recorded there and stopped by process id with peers_stop.
#   - the document database: Google's Cloud Firestore emulator (Java);
#   - identity and callable functions: ONE process of the firebase-tools emulators (Auth and
#     Functions), the Functions emulator serving the development stand-ins of tools/dev_functions
#     (the clinic callables, the analytics cache, forms, scan upload and text result, summaries,
#     and the analytics gateway);
#   - object storage: the loopback storage fake (build/bin/storage_fake).
# local_cloud_start exports the emulator variables through which the app finds them;
# local_cloud_create_demo_account makes the demo account and seeds its clinic
# (tools/dev_functions/demo_clinic.js). None of it ships with the app.

# A build setting (CMake cache variable) of the configured build.
local_cloud_build_setting() {
  sed -n "s/^$1:[A-Z]*=//p" "$LOCAL_CLOUD_BUILD_DIR/CMakeCache.txt"
}

local_cloud_start() {
  local root jar firebase storage_bin
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  LOCAL_CLOUD_BUILD_DIR="$(cd "$root" && cd "${BUILD_DIR:-build}" && pwd)"
  LOCAL_CLOUD_PROJECT="$(local_cloud_build_setting DR_FIREBASE_PROJECT_ID)"
  LOCAL_CLOUD_API_KEY="$(local_cloud_build_setting DR_FIREBASE_API_KEY)"
  jar="${FIRESTORE_EMULATOR_JAR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar}"
  firebase="$root/tools/node_modules/.bin/firebase"
  storage_bin="$LOCAL_CLOUD_BUILD_DIR/bin/storage_fake"

  # The emulators must answer for the project the app was built for. Only a "demo-" project is
  # served: the emulators never reach a real project for one.
  case "$LOCAL_CLOUD_PROJECT" in
    demo-*) ;;
    *) echo "local cloud: the build is configured for the cloud project \"$LOCAL_CLOUD_PROJECT\";" >&2
       echo "local cloud:   the local cloud serves only the built-in demo project (a \"demo-\" project id)." >&2
       return 1 ;;
  esac
  if [ ! -f "$jar" ]; then
    echo "local cloud: the Cloud Firestore emulator is missing ($jar);" >&2
    echo "local cloud:   install google-cloud-cli-firestore-emulator from Google's apt source for the Google Cloud CLI." >&2
    return 1
  fi
  if [ ! -x "$firebase" ] || [ ! -d "$root/tools/dev_functions/node_modules/firebase-functions" ]; then
    echo "local cloud: the emulators' npm packages are missing (run scripts/setup)" >&2
    return 1
  fi
  if [ ! -x "$storage_bin" ]; then
    echo "local cloud: $storage_bin is missing (run scripts/build)" >&2
    return 1
  fi

  local firestore_port auth_port functions_port storage_port
  firestore_port="$(free_port)"; auth_port="$(free_port)"; functions_port="$(free_port)"
  storage_port="$(free_port)"
  export FIRESTORE_EMULATOR_HOST="127.0.0.1:$firestore_port"
  export FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth_port"
  export DIZODU_FUNCTIONS_EMULATOR_HOST="127.0.0.1:$functions_port"
  export FIREBASE_STORAGE_EMULATOR_HOST="127.0.0.1:$storage_port"
  # The key of the scan upload stand-in's one-time upload addresses, made for this run (the
  # functions' workers inherit it).
  DIZODU_LOCAL_CLOUD_SECRET="$(python3 -c 'import secrets; print(secrets.token_urlsafe(24))')"
  export DIZODU_LOCAL_CLOUD_SECRET

  # All three start side by side. The firebase-tools process sets the pace: its Auth emulator
  # compiles a validator for every request type as it starts (about 13 s of the 15 s here, its
  # functions a second or two more). Auth and Functions share the process: two processes measured
  # no faster and take twice the memory.
  # In the peers' log folder: Java cannot start in a folder whose path it cannot read in the locale's
  # encoding (letters beyond ASCII in the C locale).
  peer_spawn firestore env -C "$PEERS_LOG_DIR" java -cp "$jar" com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    --host 127.0.0.1 --port "$firestore_port" --project_id "$LOCAL_CLOUD_PROJECT" --single_project_mode
  peer_spawn storage "$storage_bin" --host 127.0.0.1 --port "$storage_port"

  # The functions reach the document database through FIRESTORE_EMULATOR_HOST, which their worker
  # inherits.
  firebase_emulators_spawn emulators "$PEERS_LOG_DIR/emulators" "$LOCAL_CLOUD_PROJECT" "$root/tools/dev_functions" \
    "auth=$auth_port" "functions=$functions_port"

  wait_http "http://$FIRESTORE_EMULATOR_HOST/" 60 || { tail -20 "$PEERS_LOG_DIR/firestore.log" >&2; return 1; }
  wait_http "http://$FIREBASE_STORAGE_EMULATOR_HOST/v0/b/probe/o" 20 || return 1
  wait_http "http://$FIREBASE_AUTH_EMULATOR_HOST/" 120 || { tail -20 "$PEERS_LOG_DIR/emulators.log" >&2; return 1; }
  # The functions port opens before the functions are loaded: ready once one of them answers (an
  # anonymous search is refused, which is an answer).
  local url="http://$DIZODU_FUNCTIONS_EMULATOR_HOST/$LOCAL_CLOUD_PROJECT/europe-west3/searchOrganizations" i
  for i in $(seq 1 240); do
    curl -s --max-time 10 -X POST -H 'Content-Type: application/json' -d '{"data":{}}' "$url" 2>/dev/null \
      | grep -q '"UNAUTHENTICATED"' && return 0
    sleep 0.25
  done
  echo "local cloud: the Functions emulator did not load the functions in time (log: $PEERS_LOG_DIR/emulators.log)" >&2
  tail -20 "$PEERS_LOG_DIR/emulators.log" >&2
  return 1
}

# Creates an account with a verified address on the Auth emulator and prints its e-mail address and
# a password made for this run. The password goes to the emulator on curl's standard input, so it
# shows in no process list; it is printed here once and stored nowhere.
local_cloud_create_demo_account() {
  local email="demo@dizodurorari.test" password answer uid base
  password="$(python3 -c 'import secrets; print(secrets.token_urlsafe(15))')"
  base="http://$FIREBASE_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1"
  answer="$(printf '{"email": "%s", "password": "%s"}' "$email" "$password" |
    curl -sS --max-time 20 -X POST -H 'Content-Type: application/json' --data-binary @- \
      "$base/accounts:signUp?key=$LOCAL_CLOUD_API_KEY")"
  uid="$(printf '%s' "$answer" | python3 -c 'import json, sys; print(json.load(sys.stdin).get("localId", ""))')"
  if [ -z "$uid" ]; then
    echo "local cloud: creating the demo account failed: $answer" >&2
    return 1
  fi
  # The emulator's administrator ("Bearer owner") marks the address as verified.
  curl -sS --fail --max-time 20 -o /dev/null -X POST -H 'Content-Type: application/json' \
    -H 'Authorization: Bearer owner' -d "{\"localId\": \"$uid\", \"emailVerified\": true}" \
    "$base/projects/$LOCAL_CLOUD_PROJECT/accounts:update" || {
    echo "local cloud: verifying the demo account's address failed" >&2
    return 1
  }
  echo "run: demo account of this run (local cloud only):"
  echo "run:   e-mail    $email"
  echo "run:   password  $password"
  local_cloud_seed_demo_clinic "$uid"
}

# Writes the demo clinic of tools/dev_functions/demo_clinic.js for the account $1 through the
# emulators' own interfaces and says in one line what it holds. Running it again rewrites the same
# documents and objects.
local_cloud_seed_demo_clinic() {
  local root seeded
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  seeded="$(node "$root/tools/dev_functions/seed_demo_clinic.js" "$LOCAL_CLOUD_PROJECT" \
    "$(local_cloud_build_setting DR_FIREBASE_STORAGE_BUCKET)" "$1")" || {
    echo "local cloud: seeding the demo clinic failed" >&2
    return 1
  }
  echo "run: demo clinic: $seeded"
}
