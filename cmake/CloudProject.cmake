# The cloud project the module talks to. The defaults name a local demo project that only the
# emulators answer; a real deployment sets these cache variables at configure time.
set(DR_FIREBASE_API_KEY "AIzaDemo-local-emulator-key_00000000000" CACHE STRING "Web API key of the cloud project")
set(DR_FIREBASE_APP_ID "1:000000000000:web:0000000000000000000000" CACHE STRING "Application id")
set(DR_FIREBASE_MESSAGING_SENDER_ID "000000000000" CACHE STRING "Messaging sender id")
set(DR_FIREBASE_PROJECT_ID "demo-dizodurorari" CACHE STRING "Project id")
set(DR_FIREBASE_AUTH_DOMAIN "demo-dizodurorari.firebaseapp.com" CACHE STRING "Authentication domain")
set(DR_FIREBASE_STORAGE_BUCKET "demo-dizodurorari.appspot.com" CACHE STRING "Storage bucket")

# Endpoints (https only; the emulator variables override them at run time).
set(DR_IDENTITY_HOST "identitytoolkit.googleapis.com" CACHE STRING "Identity service host")
set(DR_SECURETOKEN_HOST "securetoken.googleapis.com" CACHE STRING "Token refresh host")
set(DR_FIRESTORE_HOST "firestore.googleapis.com" CACHE STRING "Document database host")
set(DR_STORAGE_HOST "firebasestorage.googleapis.com" CACHE STRING "Object storage host")
set(DR_FUNCTIONS_HOST_SUFFIX "cloudfunctions.net" CACHE STRING "Callable functions host suffix (<region>-<project>.<suffix>)")
set(DR_CLOUD_RUN_HOST_SUFFIX "demo-ew.a.run.app" CACHE STRING "The host of an HTTP service on Cloud Run is <service>-<suffix> (the suffix holds the project's hash and region code, e.g. abcdefghij-ew.a.run.app)")
set(DR_ANALYTICS_GATEWAY_URL "" CACHE STRING "Analytics query gateway (MCP) address; empty derives it from the functions host")
set(DR_ANALYTICS_QUERY_ENDPOINT "" CACHE STRING "Base address of the development analytics query endpoint (https, or http on a loopback host); empty: none")

string(LENGTH "${DR_FIREBASE_API_KEY}" _dr_key_len)
if(NOT _dr_key_len EQUAL 39 OR NOT DR_FIREBASE_API_KEY MATCHES "^[A-Za-z0-9_-]+$")
  message(FATAL_ERROR "DR_FIREBASE_API_KEY must be 39 characters of letters, digits, '-' and '_'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/cloud_project_config.h.in
               ${CMAKE_BINARY_DIR}/generated/cloud/cloud_project_config.h @ONLY)
