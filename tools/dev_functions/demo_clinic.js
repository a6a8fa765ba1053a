// DEVELOPMENT DATA of the local cloud's demo clinic: a few patients with health-declaration
// answers, their bookings today and later this week, one chart with findings and one cloud-processed
// recording (audio, transcript, summary, patient link and its backend job). scripts/run writes it
// for the demo account with seed_demo_clinic.js; the analytics stand-ins (analytics_cache.js,
// analytics_gateway.js) read the clinic's data back from the database, so their figures agree with
// what the tabs show. Never deploy it; the tests keep data of their own.
//
// Every document and object has a fixed id, so seeding again overwrites instead of adding; the
// booking times move with the day of the run.

// The patients, by document id. The register keeps the declaration's answers and, at the top, the
// name and identity number by which the pickers and the chart look a patient up.
const PATIENTS = [
  {
    id: "demo-patient-anna",
    answers: {
      firstName: "Anna", lastName: "Lindqvist", personalId: "19850312-2389", email: "anna.lindqvist@example.test",
      phone: "070-123 45 67", medications: "Inga", allergies: "Penicillin", smoker: false, pregnant: false,
      heartDisease: false, diabetes: false, notes: "Känslig vid kall dryck, nedre vänster sida.",
    },
  },
  {
    id: "demo-patient-erik",
    answers: {
      firstName: "Erik", lastName: "Johansson", personalId: "19720704-1172", email: "erik.johansson@example.test",
      phone: "073-987 65 43", medications: "Waran", allergies: "Inga", smoker: true, pregnant: false,
      heartDisease: true, diabetes: false, notes: "Blodförtunnande: kontrollera PK före kirurgi.",
    },
  },
  {
    id: "demo-patient-sara",
    answers: {
      firstName: "Sara", lastName: "Nilsson", personalId: "19990128-4562", email: "sara.nilsson@example.test",
      phone: "076-555 01 02", medications: "Inga", allergies: "Latex", smoker: false, pregnant: false,
      heartDisease: false, diabetes: false, notes: "",
    },
  },
  {
    id: "demo-patient-omar",
    answers: {
      firstName: "Omar", lastName: "Haddad", personalId: "19640919-3015", email: "omar.haddad@example.test",
      phone: "072-444 33 22", medications: "Metformin", allergies: "Inga", smoker: false, pregnant: false,
      heartDisease: false, diabetes: true, notes: "Typ 2-diabetes, välinställd.",
    },
  },
];

// Bookings: the day from today (0 = today), the local start time, the length, the patient, a note.
// The past ones are the visits of the last weeks (the recording is of yesterday's).
const RECORDED_VISIT = "demo-booking-past-1";
const BOOKINGS = [
  { id: "demo-booking-past-1", day: -1, time: [9, 0], minutes: 45, patient: "demo-patient-anna", notes: "Undersökning" },
  { id: "demo-booking-past-2", day: -1, time: [13, 0], minutes: 30, patient: "demo-patient-omar", notes: "Akut besök" },
  { id: "demo-booking-past-3", day: -6, time: [10, 0], minutes: 60, patient: "demo-patient-sara", notes: "Tandhygienist" },
  { id: "demo-booking-past-4", day: -13, time: [15, 0], minutes: 90, patient: "demo-patient-erik", notes: "Extraktion 38" },
  { id: "demo-booking-1", day: 0, time: [9, 0], minutes: 30, patient: "demo-patient-anna", notes: "Uppföljning ilningar" },
  { id: "demo-booking-2", day: 0, time: [10, 30], minutes: 60, patient: "demo-patient-erik", notes: "Fyllning 36" },
  { id: "demo-booking-3", day: 0, time: [14, 0], minutes: 45, patient: "demo-patient-sara", notes: "Tandhygienist" },
  { id: "demo-booking-4", day: 1, time: [8, 30], minutes: 30, patient: "demo-patient-omar", notes: "Kontroll" },
  { id: "demo-booking-5", day: 2, time: [13, 15], minutes: 60, patient: "demo-patient-anna", notes: "Fyllning 26" },
  { id: "demo-booking-6", day: 3, time: [11, 0], minutes: 30, patient: "demo-patient-erik", notes: "Suturtagning" },
];

// The chart of Anna: findings by tooth (FDI), some noted by voice in the recording.
const CHART_PATIENT = "demo-patient-anna";
const FINDINGS = [
  { id: "demo-finding-1", fdi: 26, type: "caries", surfaces: ["M", "O"], source: "voice", fromRecording: true },
  { id: "demo-finding-2", fdi: 36, type: "restoration", surfaces: ["O"], source: "voice", fromRecording: true },
  { id: "demo-finding-3", fdi: 46, type: "crown", surfaces: [], source: "manual" },
  { id: "demo-finding-4", fdi: 18, type: "missing", surfaces: [], source: "manual" },
  { id: "demo-finding-5", fdi: 34, type: "watch", surfaces: ["B"], source: "manual", note: "Ytlig missfärgning, följ upp" },
];

const TRANSCRIPT_SEGMENTS = [
  "Då tittar vi på överkäken först.",
  "Tand tjugosex har karies mesialt och ocklusalt.",
  "Trettiosex har en fyllning ocklusalt som ser bra ut.",
  "Patienten berättar att det ilar vid kall dryck nere till vänster.",
];
const SUMMARY =
  "Undersökning av Anna Lindqvist. Karies på 26 (mesialt och ocklusalt), behandling bokad. " +
  "Befintlig fyllning 36 utan anmärkning. Patienten upplever ilningar vid kall dryck nedre vänster; " +
  "fluorlack rekommenderat och uppföljning vid nästa besök.";

const pad = (n) => String(n).padStart(2, "0");

function fullNameOf(patient) {
  return `${patient.answers.firstName} ${patient.answers.lastName}`;
}

function patientById(id) {
  return PATIENTS.find((p) => p.id === id);
}

// A local time on the day `days` after `now`'s day.
function localTime(now, days, [hours, minutes]) {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, hours, minutes, 0, 0);
}

// The recording was made at yesterday's visit of Anna, at 09:05 (its name carries its local start
// time).
function recordingTime(now) {
  return localTime(now, -1, [9, 5]);
}

function recordingBaseName(now) {
  const at = recordingTime(now);
  return `recording_${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}_${pad(at.getHours())}${pad(at.getMinutes())}00`;
}

// One second of a quiet 440 Hz tone as 16 kHz mono 16-bit PCM, so that playback has something to play.
function toneWav() {
  const rate = 16000;
  const samples = rate;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) data.writeInt16LE(Math.round(3000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The clinic's data for the account `uid` as of `now`: documents by path (relative to the
// database root, values in the admin SDK's terms: Date for a timestamp) and storage objects by
// path (a Buffer and its content type).
function demoClinic(uid, now, { Timestamp }) {
  const clinic = `clinics/${uid}`;
  const documents = {};
  const objects = {};
  const ts = (date) => Timestamp.fromDate(date);

  documents[`users/${uid}`] = { displayName: "Demo", email: "demo@dizodurorari.test" };
  for (const patient of PATIENTS) {
    documents[`${clinic}/patients/${patient.id}`] = {
      fullName: fullNameOf(patient),
      firstName: patient.answers.firstName,
      lastName: patient.answers.lastName,
      personalId: patient.answers.personalId,
      email: patient.answers.email,
      healthDeclaration: { answers: patient.answers, submittedAt: ts(localTime(now, -20, [8, 0])) },
      createdAt: ts(localTime(now, -20, [8, 0])),
    };
  }
  for (const booking of BOOKINGS) {
    const patient = patientById(booking.patient);
    documents[`${clinic}/bookings/${booking.id}`] = {
      patientId: patient.id,
      patientName: fullNameOf(patient),
      personalId: patient.answers.personalId,
      start: ts(localTime(now, booking.day, booking.time)),
      durationMin: booking.minutes,
      notes: booking.notes,
      active: true,
      createdAt: ts(localTime(now, -20, [8, 0])),
      updatedAt: ts(localTime(now, -20, [8, 0])),
    };
  }

  const base = recordingBaseName(now);
  const recordedAt = recordingTime(now);
  const chartPatient = patientById(CHART_PATIENT);
  for (const finding of FINDINGS) {
    const data = {
      id: finding.id,
      fdi: finding.fdi,
      type: finding.type,
      surfaces: finding.surfaces,
      createdAt: recordedAt.toISOString(),
      createdBy: uid,
      source: finding.source,
    };
    if (finding.note) data.note = finding.note;
    if (finding.fromRecording) data.recordingId = base;
    documents[`${clinic}/patients/${CHART_PATIENT}/odontogram_findings/${finding.id}`] = data;
  }

  // The backend names a recording's texts after its audio object: <audio name>.json.
  const audioName = `${base}.wav`;
  const transcriptPath = `${uid}/transcriptions/${audioName}.json`;
  const summaryPath = `${uid}/summaries/${audioName}.json`;
  const json = (value) => ({ bytes: Buffer.from(JSON.stringify(value)), contentType: "application/json" });
  objects[`${uid}/audio/${audioName}`] = { bytes: toneWav(), contentType: "audio/wav" };
  objects[transcriptPath] = json({
    transcript: { language: "sv", segments: TRANSCRIPT_SEGMENTS.map((text, i) => ({ start: i * 6, end: i * 6 + 5, text })) },
  });
  objects[summaryPath] = json({ summary: SUMMARY });
  objects[`${uid}/patients/${base}.json`] = json({
    id: chartPatient.id,
    first_name: chartPatient.answers.firstName,
    last_name: chartPatient.answers.lastName,
    social_security_number: chartPatient.answers.personalId,
    nearest_booking_date: localTime(now, -1, BOOKINGS.find((b) => b.id === RECORDED_VISIT).time).toISOString(),
  });
  documents[`jobs/demo-recording-${uid}`] = {
    user_id: uid,
    status: "completed",
    transcript_path: transcriptPath,
    summary_path: summaryPath,
    created_at: ts(recordedAt),
    updated_at: ts(new Date(recordedAt.getTime() + 3 * 60000)),
  };

  const today = BOOKINGS.filter((b) => b.day === 0).length;
  const line =
    `${PATIENTS.length} patients with health declarations, ${BOOKINGS.length} bookings (${today} today), ` +
    `a chart of ${FINDINGS.length} findings (${fullNameOf(chartPatient)}), ` +
    `1 cloud recording with transcript and summary (${base})`;
  return { documents, objects, line };
}

module.exports = { demoClinic };
