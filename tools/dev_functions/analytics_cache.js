// DEVELOPMENT STAND-IN of the backend's callable `refreshClinicDashboardCache` (europe-west3): it
// rebuilds the ten documents of clinics/{clinicId}/dashboardCache that the analytics page reads.
// The real backend aggregates the clinic's bookings, invoices, payments, patients and claims; this
// stand-in counts the clinic's bookings and patients in the database over the last 30 days (and
// the bookings of the next 7), so that the page agrees with the Schedule and Patients tabs on a
// machine without any cloud account. Never deploy it.
//
//   call {"clinicId"} -> {"clinicId", "docCount": 10, "generatedAt"}
//
// The clinic id comes from the client: it is served only when it is the caller's own uid (the
// clinic of an account is stored under its user id), and answers "not-found" while the account has
// no user document (no clinic data to aggregate).
//
// Used by tools/dev_functions/index.js (the local cloud of scripts/run) and by the test functions;
// each passes its own firebase-functions and Firestore.
const region = "europe-west3";
const WINDOW_DAYS = 30;

function dayText(daysAgo, now) {
  return new Date(now.getTime() - daysAgo * 86400000).toISOString().slice(0, 10);
}

// The clinic's bookings and patients as the figures need them.
async function clinicData(db, clinicId) {
  const clinic = db.collection("clinics").doc(clinicId);
  const [bookings, patients] = await Promise.all([clinic.collection("bookings").get(), clinic.collection("patients").get()]);
  const timeOf = (value) => (value && typeof value.toDate === "function" ? value.toDate() : null);
  return {
    bookings: bookings.docs
      .map((doc) => ({ start: timeOf(doc.get("start")), active: doc.get("active") !== false }))
      .filter((b) => b.start),
    patients: patients.docs.map((doc) => ({ createdAt: timeOf(doc.get("createdAt")) })),
  };
}

// The ten documents, by id: the payload of each in the shape the app reads. The booking and
// patient figures are counted from the clinic's documents; the clinic has no invoices, payments
// or claims here, so those figures are zero.
function clinicCache(now, { bookings, patients }) {
  const days = [];
  for (let i = WINDOW_DAYS - 1; i >= 0; i--) days.push(dayText(i, now));
  const first = days[0];
  const dayOf = (date) => date.toISOString().slice(0, 10);
  const inWindow = (date) => dayOf(date) >= first && date <= now;
  const countOn = (list, date) => list.filter((d) => dayOf(d) === date).length;
  const active = bookings.filter((b) => b.active);
  const past = active.filter((b) => inWindow(b.start)).map((b) => b.start);
  const cancelled = bookings.filter((b) => !b.active && inWindow(b.start)).length;
  const weekAhead = new Date(now.getTime() + 7 * 86400000);
  const next7d = active.filter((b) => b.start > now && b.start <= weekAhead).length;
  const created = patients.map((p) => p.createdAt).filter((d) => d && inWindow(d));
  const bookingsDaily = days.map((date) => ({ date, bookingsCount: countOn(past, date) }));
  const zeroDays = (make) => days.map((date) => ({ date, ...make() }));
  return {
    overview_30d: {
      windowDays: WINDOW_DAYS,
      kpis: {
        activePatients: patients.length,
        bookingsThisPeriod: past.length,
        bookingsNext7d: next7d,
        invoicesThisPeriod: 0,
        billedThisPeriod: 0,
        collectedThisPeriod: 0,
        bookingsPrevPeriod: 0,
        billedPrevPeriod: 0,
        collectedPrevPeriod: 0,
        newPatientsThisPeriod: created.length,
        avgInvoiceValue: 0,
        cancelledThisPeriod: cancelled,
      },
    },
    bookings_daily_30d: { days: bookingsDaily },
    payments_daily_30d: { days: zeroDays(() => ({ amount: 0 })) },
    revenue_daily_30d: { days: zeroDays(() => ({ billed: 0, invoiceCount: 0 })) },
    new_patients_30d: { days: days.map((date) => ({ date, count: countOn(created, date) })) },
    revenue_by_article_30d: { items: [] },
    sales_per_user_30d: { items: [] },
    bookings_by_status_30d: {
      items: [
        { status: "BOOKED", count: past.length },
        { status: "CANCELLED", count: cancelled },
      ],
    },
    bookings_by_caregiver_30d: { items: [] },
    claims_summary_30d: { submittedCount: 0, validatedCount: 0, errorCount: 0 },
  };
}

// Rebuilds the ten documents of the clinic's dashboardCache from its documents; the seeder of the
// demo clinic calls it too, so that the analytics tabs have figures at once.
async function rebuildClinicCache(db, clinicId, generatedAt) {
  const now = new Date();
  const expiresAt = new Date(now.getTime() + 6 * 3600 * 1000);
  const cache = db.collection("clinics").doc(clinicId).collection("dashboardCache");
  const batch = db.batch();
  const figures = clinicCache(now, await clinicData(db, clinicId));
  for (const [id, payload] of Object.entries(figures)) batch.set(cache.doc(id), { payload, generatedAt, expiresAt });
  await batch.commit();
  return { clinicId, docCount: Object.keys(figures).length, generatedAt: now.toISOString() };
}

module.exports = ({ onCall, HttpsError, firestore, FieldValue }) => {
  function clinicIdOf(request) {
    if (!request.auth || typeof request.auth.uid !== "string" || request.auth.uid === "") {
      throw new HttpsError("unauthenticated", "Sign in first.");
    }
    const clinicId = (request.data || {}).clinicId;
    if (typeof clinicId !== "string" || !/^[A-Za-z0-9_-]{1,128}$/.test(clinicId)) {
      throw new HttpsError("invalid-argument", "clinicId must be a clinic id.");
    }
    if (clinicId !== request.auth.uid) {
      throw new HttpsError("permission-denied", "Only the clinic's own account can rebuild its figures.");
    }
    return clinicId;
  }

  return {
    refreshClinicDashboardCache: onCall({ region }, async (request) => {
      const clinicId = clinicIdOf(request);
      const db = firestore();
      const account = await db.collection("users").doc(clinicId).get();
      if (!account.exists) throw new HttpsError("not-found", "No clinic data for this account.");
      return rebuildClinicCache(db, clinicId, FieldValue.serverTimestamp());
    }),
  };
};

module.exports.rebuildClinicCache = rebuildClinicCache;
