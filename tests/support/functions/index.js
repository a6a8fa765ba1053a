// Callable functions for the tests of the callable-functions client. Each answers in the region
// the client calls (europe-west3) and behaves as its name says.
const { onCall, HttpsError } = require("firebase-functions/v2/https");

const region = "europe-west3";

// Gives back the payload and the caller's user id (null without an ID token).
exports.echo = onCall({ region }, (request) => ({
  received: request.data ?? null,
  uid: request.auth ? request.auth.uid : null,
}));

// Answers the payload's "value" as it is (a number, a list, null …).
exports.scalar = onCall({ region }, (request) => (request.data ? request.data.value : null) ?? null);

// Fails with the status, message and details the payload names.
exports.fail = onCall({ region }, (request) => {
  const d = request.data || {};
  throw new HttpsError(d.status || "internal", d.message || "failed", d.details);
});

// Refuses callers without an ID token.
exports.whoami = onCall({ region }, (request) => {
  if (!request.auth) throw new HttpsError("unauthenticated", "Sign in first");
  return { uid: request.auth.uid };
});

// Answers after the payload's "ms" milliseconds.
exports.slow = onCall({ region }, async (request) => {
  const ms = Number((request.data || {}).ms || 0);
  await new Promise((resolve) => setTimeout(resolve, ms));
  return { waited: ms };
});

// The clinic organisation callables of the sign-in and registration flow.
Object.assign(exports, require("./organizations"));

// The development stand-ins of the two form services, as the local cloud serves them.
Object.assign(
  exports,
  require("../../../tools/dev_functions/form_services")({ onRequest: require("firebase-functions/v2/https").onRequest }),
);

// The development stand-in of the analytics cache rebuild, writing to the document-database
// emulator of the tests (FIRESTORE_EMULATOR_HOST), project of the build.
Object.assign(
  exports,
  require("../../../tools/dev_functions/analytics_cache")({
    onCall,
    HttpsError,
    firestore: () => {
      const { getApps, initializeApp } = require("firebase-admin/app");
      if (getApps().length === 0) initializeApp();
      return require("firebase-admin/firestore").getFirestore();
    },
    FieldValue: require("firebase-admin/firestore").FieldValue,
  }),
);
