// DEVELOPMENT STAND-IN of the backend's callable `refreshClinicDashboardCache` (europe-west3): it
// rebuilds the ten documents of clinics/{clinicId}/dashboardCache that the analytics page reads.
// The real backend aggregates the clinic's bookings, invoices, payments, patients and claims; this
// stand-in writes fixed demonstration figures over the last 30 days, so that the page has something
// to show on a machine without any cloud account. Never deploy it.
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

  function dayText(daysAgo, now) {
    return new Date(now.getTime() - daysAgo * 86400000).toISOString().slice(0, 10);
  }

  // The ten documents, by id: the payload of each in the shape the app reads.
  function demonstrationCache(now) {
    const days = [];
    for (let i = WINDOW_DAYS - 1; i >= 0; i--) days.push(dayText(i, now));
    const bookings = days.map((date, i) => ({ date, bookingsCount: 6 + ((i * 7) % 5) }));
    const payments = days.map((date, i) => ({ date, amount: 4200 + ((i * 1300) % 2900) }));
    const revenue = days.map((date, i) => ({ date, billed: 5100 + ((i * 900) % 3100), invoiceCount: 3 + (i % 4) }));
    const newPatients = days.map((date, i) => ({ date, count: i % 3 }));
    const sum = (list, key) => list.reduce((total, entry) => total + entry[key], 0);
    const billed = sum(revenue, "billed");
    const invoices = sum(revenue, "invoiceCount");
    return {
      overview_30d: {
        windowDays: WINDOW_DAYS,
        kpis: {
          activePatients: 412,
          bookingsThisPeriod: sum(bookings, "bookingsCount"),
          bookingsNext7d: 41,
          invoicesThisPeriod: invoices,
          billedThisPeriod: billed,
          collectedThisPeriod: sum(payments, "amount"),
          bookingsPrevPeriod: 221,
          billedPrevPeriod: Math.round(billed * 0.92),
          collectedPrevPeriod: Math.round(sum(payments, "amount") * 0.95),
          newPatientsThisPeriod: sum(newPatients, "count"),
          avgInvoiceValue: Math.round(billed / invoices),
          cancelledThisPeriod: 9,
        },
      },
      bookings_daily_30d: { days: bookings },
      payments_daily_30d: { days: payments },
      revenue_daily_30d: { days: revenue },
      new_patients_30d: { days: newPatients },
      revenue_by_article_30d: {
        items: [
          { priceCode: "101", label: "Basundersökning", amountExcludingVat: 38400, quantity: 48 },
          { priceCode: "301", label: "Fyllning, en yta", amountExcludingVat: 21500, quantity: 25 },
          { priceCode: "113", label: "Tandhygienistbehandling", amountExcludingVat: 17600, quantity: 22 },
        ],
      },
      sales_per_user_30d: { items: [{ label: "Tandläkare A", value: 61200 }, { label: "Tandhygienist B", value: 29800 }] },
      bookings_by_status_30d: {
        items: [{ status: "COMPLETED", count: 196 }, { status: "BOOKED", count: 41 }, { status: "CANCELLED", count: 9 }],
      },
      bookings_by_caregiver_30d: {
        items: [{ label: "Tandläkare A", bookingsCount: 141 }, { label: "Tandhygienist B", bookingsCount: 105 }],
      },
      claims_summary_30d: { submittedCount: 58, validatedCount: 54, errorCount: 2 },
    };
  }

  return {
    refreshClinicDashboardCache: onCall({ region }, async (request) => {
      const clinicId = clinicIdOf(request);
      const db = firestore();
      const account = await db.collection("users").doc(clinicId).get();
      if (!account.exists) throw new HttpsError("not-found", "No clinic data for this account.");
      const now = new Date();
      const expiresAt = new Date(now.getTime() + 6 * 3600 * 1000);
      const cache = db.collection("clinics").doc(clinicId).collection("dashboardCache");
      const batch = db.batch();
      for (const [id, payload] of Object.entries(demonstrationCache(now))) {
        batch.set(cache.doc(id), { payload, generatedAt: FieldValue.serverTimestamp(), expiresAt });
      }
      await batch.commit();
      return { clinicId, docCount: 10, generatedAt: now.toISOString() };
    }),
  };
};
