// Writes the demo clinic (demo_clinic.js) for one account of the local cloud, through the
// emulators' own interfaces: the documents with the admin SDK against the database emulator
// (FIRESTORE_EMULATOR_HOST), the objects over the storage interface of the storage peer
// (FIREBASE_STORAGE_EMULATOR_HOST).
//
//   node seed_demo_clinic.js <project> <bucket> <uid>
//
// Then the analytics cache is rebuilt from those documents, as its stand-in callable does. Prints
// one line that says what the clinic now holds. Running it again overwrites the same
// documents and objects. Refuses a project that is not a "demo-" project: it never writes to a
// real one.
// Only the emulators are spoken to: no look-up of a cloud machine's metadata server for credentials.
process.env.METADATA_SERVER_DETECTION = "none";
const { initializeApp } = require("firebase-admin/app");
const { getFirestore, FieldValue, Timestamp } = require("firebase-admin/firestore");
const { rebuildClinicCache } = require("./analytics_cache");
const { demoClinic } = require("./demo_clinic");

async function storeObject(host, bucket, path, { bytes, contentType }) {
  const url = `http://${host}/v0/b/${encodeURIComponent(bucket)}/o?name=${encodeURIComponent(path)}`;
  const answer = await fetch(url, { method: "POST", headers: { "Content-Type": contentType }, body: bytes });
  if (!answer.ok) throw new Error(`storage answered ${answer.status} for ${path}`);
}

async function main() {
  const [project, bucket, uid] = process.argv.slice(2);
  if (!project || !bucket || !uid) throw new Error("usage: seed_demo_clinic.js <project> <bucket> <uid>");
  if (!project.startsWith("demo-")) throw new Error(`only a "demo-" project is seeded, not ${project}`);
  if (!/^[A-Za-z0-9_-]{1,128}$/.test(uid)) throw new Error("not a user id");
  const storageHost = process.env.FIREBASE_STORAGE_EMULATOR_HOST;
  if (!process.env.FIRESTORE_EMULATOR_HOST || !storageHost) {
    throw new Error("FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST must name the local cloud");
  }

  const db = getFirestore(initializeApp({ projectId: project }));
  const { documents, objects, line } = demoClinic(uid, new Date(), { Timestamp });
  const batch = db.batch();
  // Merged, so that what the account added to its own user document stays.
  for (const [path, data] of Object.entries(documents)) batch.set(db.doc(path), data, { merge: true });
  await batch.commit();
  await Promise.all(Object.entries(objects).map(([path, object]) => storeObject(storageHost, bucket, path, object)));
  // The analytics figures, counted from the documents just written.
  await rebuildClinicCache(db, uid, FieldValue.serverTimestamp());
  process.stdout.write(`${line}\n`);
  await db.terminate();
}

main().catch((error) => {
  process.stderr.write(`seed_demo_clinic: ${error.message}\n`);
  process.exit(1);
});
