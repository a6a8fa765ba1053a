# The document-database peer: Google's Cloud Firestore emulator (Java), on a free loopback port.
# Exports FIRESTORE_EMULATOR_HOST. It comes from the package google-cloud-cli-firestore-emulator
# (Google's apt source, not Debian's archive); when it is missing the tests that need it fail and
# say how to get it.
FIRESTORE_EMULATOR_JAR="${FIRESTORE_EMULATOR_JAR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar}"
FIRESTORE_EMULATOR_PROJECT="${FIRESTORE_EMULATOR_PROJECT:-demo-dizodurorari}"

peer_firestore_start() {
  if [ ! -f "$FIRESTORE_EMULATOR_JAR" ]; then
    echo "peers: the Cloud Firestore emulator is missing ($FIRESTORE_EMULATOR_JAR);" >&2
    echo "peers:   install google-cloud-cli-firestore-emulator from Google's apt source for the Google Cloud CLI." >&2
    return 0
  fi
  local port
  port="$(free_port)"
  # Java reads the path of its working folder in the locale's encoding: in the C locale, a folder
  # with letters beyond ASCII (a checkout in "Klinik ny ö") stops it as it starts. It works in the
  # peers' log folder.
  peer_spawn firestore env -C "$PEERS_LOG_DIR" java -cp "$FIRESTORE_EMULATOR_JAR" \
    com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    --host 127.0.0.1 --port "$port" --project_id "$FIRESTORE_EMULATOR_PROJECT" --single_project_mode
  wait_http "http://127.0.0.1:$port/" 60 || return 1
  export FIRESTORE_EMULATOR_HOST="127.0.0.1:$port"
}
