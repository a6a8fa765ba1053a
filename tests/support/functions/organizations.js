// Clinic organisation callables for the tests of the sign-in and registration flow, playing the
// backend's part without state: a fixed set of clinics to search and join, and a clinic
// registration that checks its request the way the backend must. Every call needs a signed-in
// caller.
const { onCall, HttpsError } = require("firebase-functions/v2/https");

const region = "europe-west3";

const clinics = [
  { id: "org-smile", name: "Smile Tandvård AB", organizationalId: "5566778899", address: "Storgatan 1",
    postalCode: "111 22", city: "Stockholm" },
  { id: "org-lund", name: "Lund Dental", organizationalId: "1122334455", city: "Lund" },
  { id: "", name: "Broken entry without an id" },
];

function callerUid(request) {
  if (!request.auth) throw new HttpsError("unauthenticated", "Sign in first");
  return request.auth.uid;
}

function trimmedText(data, key) {
  const value = data[key];
  if (typeof value !== "string" || value.length === 0 || value.trim() !== value) {
    throw new HttpsError("failed-precondition", `${key} must be trimmed, non-empty text`);
  }
  return value;
}

exports.searchOrganizations = onCall({ region }, (request) => {
  callerUid(request);
  const query = String((request.data || {}).query || "").toLowerCase();
  return {
    organizations: clinics.filter(
      (c) => c.name.toLowerCase().includes(query) || (c.organizationalId || "").includes(query)),
  };
});

exports.registerClinicOrganization = onCall({ region }, (request) => {
  const uid = callerUid(request);
  const data = request.data || {};
  for (const key of ["clinicName", "organizationalId", "address", "postalCode", "city"]) trimmedText(data, key);
  if (!Number.isInteger(data.dentistCount) || data.dentistCount < 1) {
    throw new HttpsError("failed-precondition", "dentistCount must be a whole number of at least 1");
  }
  const digits = data.organizationalId.replace(/[^0-9]/g, "");
  if (digits.length !== 10) throw new HttpsError("invalid-argument", "organizationalId must have ten digits");
  if (clinics.some((c) => c.organizationalId === digits)) {
    throw new HttpsError("already-exists", "A clinic with that organizational ID exists");
  }
  return { organizationId: `org-${digits}`, admin: uid };
});

exports.requestOrganizationAccess = onCall({ region }, (request) => {
  const uid = callerUid(request);
  const id = (request.data || {}).organizationId;
  if (!clinics.some((c) => c.id && c.id === id)) throw new HttpsError("not-found", "No such organization");
  return { organizationId: id, tenant: uid, status: "pending" };
});
