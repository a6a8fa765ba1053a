// DEVELOPMENT STAND-INS of the backend's clinic-organisation callables, served only by the local
// cloud of scripts/run (the Functions emulator, next to the document-database emulator). The real
// backend lies outside this system and is not here; these answer the same four callables, in the
// same region and over the same callable protocol, well enough to register a clinic, ask to join
// one and review the request on a machine without any cloud account. Below them, the stand-ins of
// the other services the app calls (analytics cache, forms, scans, summaries, analytics gateway), each in a
// file of its own. Never deploy them.
//
// Data they keep:
//   organizations/{organisation number}  name, organizationalId (the 10 digits), address,
//                                        postalCode, city, dentistCount, adminUid, createdAt
//   users/{uid}                          the membership keys the app reads: organizationId,
//                                        organizationRole, organizationStatus, organization
//                                        {id, name, role, status}, and on the administrator's
//                                        document organizationJoinRequests {uid: request}
// Every write to a user document is a merge of these keys only.
const { onCall, HttpsError } = require("firebase-functions/v2/https");
const { initializeApp } = require("firebase-admin/app");
const { getFirestore, FieldValue, Timestamp } = require("firebase-admin/firestore");
const { callerUid, bucketName } = require("./request_caller");

initializeApp();
const db = getFirestore();
const region = "europe-west3";
const MAX_SEARCH_HITS = 20;

// The signed-in caller; every callable here refuses anonymous calls.
function callerOf(request) {
  if (!request.auth || typeof request.auth.uid !== "string" || request.auth.uid === "") {
    throw new HttpsError("unauthenticated", "Sign in first.");
  }
  return request.auth;
}

// A text value of the payload, trimmed; "" when absent. Another type is refused.
function textOf(data, key) {
  const value = (data || {})[key];
  if (value === undefined || value === null) return "";
  if (typeof value !== "string") throw new HttpsError("invalid-argument", `${key} must be text.`);
  return value.trim();
}

const digitsOf = (text) => text.replace(/[^0-9]/g, "");

// Organisations are keyed by their 10-digit number; anything else names no organisation (and can
// never reach another document path).
function organizationRef(id) {
  if (!/^[0-9]{10}$/.test(id)) throw new HttpsError("not-found", "No such clinic.");
  return db.collection("organizations").doc(id);
}

function userRef(uid) {
  if (!/^[A-Za-z0-9_-]{1,128}$/.test(uid)) throw new HttpsError("invalid-argument", "Not a user id.");
  return db.collection("users").doc(uid);
}

function membership(id, name, role, status) {
  return {
    organizationId: id,
    organizationRole: role,
    organizationStatus: status,
    organization: { id, name, role, status },
  };
}

// A caller who already belongs to a clinic (approved, or its administrator) cannot register or
// join another one: that would silently drop the first membership.
function refuseIfMember(userSnapshot) {
  const data = userSnapshot.exists ? userSnapshot.data() : {};
  if (data.organizationId && (data.organizationRole === "admin" || data.organizationStatus === "approved")) {
    throw new HttpsError("failed-precondition", "This account already belongs to a clinic.");
  }
}

exports.searchOrganizations = onCall({ region }, async (request) => {
  callerOf(request);
  const query = textOf(request.data, "query");
  if (query.length < 2) return { organizations: [] };
  const needle = query.toLocaleLowerCase();
  const digits = digitsOf(query);
  const all = await db.collection("organizations").get();
  const hits = all.docs
    .map((doc) => ({ id: doc.id, ...doc.data() }))
    .filter((o) => String(o.name || "").toLocaleLowerCase().includes(needle) ||
      (digits.length >= 2 && String(o.organizationalId || "").includes(digits)))
    .sort((a, b) => String(a.name).localeCompare(String(b.name)))
    .slice(0, MAX_SEARCH_HITS)
    .map((o) => ({
      id: o.id,
      name: o.name,
      organizationalId: o.organizationalId,
      address: o.address ?? null,
      postalCode: o.postalCode ?? null,
      city: o.city ?? null,
    }));
  return { organizations: hits };
});

exports.registerClinicOrganization = onCall({ region }, async (request) => {
  const caller = callerOf(request);
  const data = request.data || {};
  const name = textOf(data, "clinicName");
  const number = digitsOf(textOf(data, "organizationalId"));
  const dentistCount = data.dentistCount;
  if (number.length !== 10) throw new HttpsError("invalid-argument", "The organisation number must have 10 digits.");
  if (name === "") throw new HttpsError("invalid-argument", "The clinic needs a name.");
  if (!Number.isInteger(dentistCount) || dentistCount < 1) {
    throw new HttpsError("invalid-argument", "The number of dentists must be a whole number of at least 1.");
  }
  const organization = {
    name,
    organizationalId: number,
    address: textOf(data, "address"),
    postalCode: textOf(data, "postalCode"),
    city: textOf(data, "city"),
    dentistCount,
    adminUid: caller.uid,
    createdAt: FieldValue.serverTimestamp(),
  };
  const orgRef = organizationRef(number);
  const adminRef = userRef(caller.uid);
  await db.runTransaction(async (tx) => {
    const [existing, admin] = await Promise.all([tx.get(orgRef), tx.get(adminRef)]);
    if (existing.exists) throw new HttpsError("already-exists", "A clinic with this organisation number exists.");
    refuseIfMember(admin);
    tx.create(orgRef, organization);
    tx.set(adminRef, membership(number, name, "admin", "approved"), { merge: true });
  });
  return { organizationId: number };
});

exports.requestOrganizationAccess = onCall({ region }, async (request) => {
  const caller = callerOf(request);
  const orgRef = organizationRef(textOf(request.data, "organizationId"));
  const tenantRef = userRef(caller.uid);
  await db.runTransaction(async (tx) => {
    const [org, tenant] = await Promise.all([tx.get(orgRef), tx.get(tenantRef)]);
    if (!org.exists) throw new HttpsError("not-found", "No such clinic.");
    refuseIfMember(tenant);
    const { name, adminUid } = org.data();
    const joinRequest = {
      uid: caller.uid,
      email: typeof caller.token.email === "string" ? caller.token.email : "",
      displayName: typeof caller.token.name === "string" ? caller.token.name : null,
      requestedAt: FieldValue.serverTimestamp(),
      status: "pending",
    };
    tx.set(tenantRef, membership(org.id, name, "member", "pending"), { merge: true });
    tx.set(userRef(adminUid), { organizationJoinRequests: { [caller.uid]: joinRequest } }, { merge: true });
  });
  return {};
});

exports.reviewOrganizationAccessRequest = onCall({ region }, async (request) => {
  const caller = callerOf(request);
  const decision = textOf(request.data, "decision");
  if (decision !== "approved" && decision !== "rejected") {
    throw new HttpsError("invalid-argument", 'The decision is "approved" or "rejected".');
  }
  const orgRef = organizationRef(textOf(request.data, "organizationId"));
  const tenantUid = textOf(request.data, "tenantUid");
  const tenantRef = userRef(tenantUid);
  const adminRef = userRef(caller.uid);
  await db.runTransaction(async (tx) => {
    const [org, admin, tenant] = await Promise.all([tx.get(orgRef), tx.get(adminRef), tx.get(tenantRef)]);
    if (!org.exists) throw new HttpsError("not-found", "No such clinic.");
    const { name, adminUid } = org.data();
    if (adminUid !== caller.uid) throw new HttpsError("permission-denied", "Only the clinic's administrator reviews requests.");
    const requests = (admin.exists && admin.data().organizationJoinRequests) || {};
    const pending = requests[tenantUid];
    if (!pending || pending.status !== "pending") throw new HttpsError("not-found", "No pending request from this user.");
    // The requester may have turned to another clinic since; then only the request is closed.
    if (tenant.exists && tenant.data().organizationId === org.id) {
      tx.set(tenantRef, membership(org.id, name, "member", decision), { merge: true });
    }
    tx.set(adminRef, { organizationJoinRequests: { [tenantUid]: { status: decision } } }, { merge: true });
  });
  return {};
});

// The analytics cache's stand-in (see analytics_cache.js).
Object.assign(exports, require("./analytics_cache")({ onCall, HttpsError, firestore: () => db, FieldValue }));

const { onRequest } = require("firebase-functions/v2/https");

// The form services' stand-ins (see form_services.js).
Object.assign(exports, require("./form_services")({ onRequest }));

// The scan upload and its text recognition (see scan_services.js).
Object.assign(exports, require("./scan_services")({ onRequest, firestore: () => db, Timestamp, callerUid, bucketName }));

// The summarisation service (see recording_services.js).
Object.assign(exports, require("./recording_services")({ onRequest, callerUid, bucketName }));

// The analytics query gateway (see analytics_gateway.js).
Object.assign(exports, require("./analytics_gateway")({ onRequest, firestore: () => db, callerUid }));
