// DEVELOPMENT STAND-INS of the backend's two form services, `createform` and `uploadqr`: HTTP
// functions in europe-west1 of the Functions emulator, where the app looks for its HTTP services
// while DIZODU_FUNCTIONS_EMULATOR_HOST is set. The real form-hosting backend lies outside this
// system and is not here; these speak its requests and answers well enough to make a form record
// and a QR image on a machine without any cloud account. They host no patient form. Never deploy
// them.
//
//   POST createform {"locale", ["override": true, "template"]}  -> 200 {"formId", "formUrl"}
//   POST uploadqr   {"clinicId", "formId", "pngBase64"}         -> 200 {"qrCodeUrl"}
//
// Both need a caller's ID token. The emulator does not verify tokens, so they are only decoded
// here, and uploadqr serves just the clinic of that token. The QR image goes to the storage peer
// (FIREBASE_STORAGE_EMULATOR_HOST) at clinics/<clinicId>/forms/<formId>/qr.png.
//
// Used by tools/dev_functions/index.js (the local cloud of scripts/run) and by the test functions;
// each passes its own `onRequest` of firebase-functions.
const crypto = require("crypto");
const { callerUid, bucketName } = require("./request_caller");

const region = "europe-west1";
const MAX_PNG_BYTES = 1024 * 1024;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function refuse(res, status, message) {
  res.status(status).json({ error: message });
}

async function storePng(path, png) {
  const host = process.env.FIREBASE_STORAGE_EMULATOR_HOST;
  if (!host) throw new Error("no storage peer (FIREBASE_STORAGE_EMULATOR_HOST is not set)");
  const base = `http://${host}/v0/b/${encodeURIComponent(bucketName())}/o`;
  const answer = await fetch(`${base}?name=${encodeURIComponent(path)}`, {
    method: "POST",
    headers: { "Content-Type": "image/png" },
    body: png,
  });
  if (!answer.ok) throw new Error(`storage answered ${answer.status}`);
  const metadata = await answer.json();
  const token = String(metadata.downloadTokens || "").split(",")[0];
  if (!token) throw new Error("storage gave no download token");
  return `${base}/${encodeURIComponent(path)}?alt=media&token=${encodeURIComponent(token)}`;
}

module.exports = ({ onRequest }) => ({
  createform: onRequest({ region }, (req, res) => {
    if (req.method !== "POST") return refuse(res, 405, "POST only");
    if (!callerUid(req)) return refuse(res, 401, "Sign in first.");
    const body = req.body || {};
    if (typeof body.locale !== "string" || body.locale === "") return refuse(res, 400, "locale must be text");
    if ("template" in body && (body.override !== true || typeof body.template !== "object" || body.template === null)) {
      return refuse(res, 400, "a template comes with override true and must be an object");
    }
    const formId = crypto.randomUUID();
    // An address without scheme, as the real service answers; nothing is served there.
    res.status(200).json({ formId, formUrl: `forms.stand-in.invalid/${body.locale}/${formId}` });
  }),

  uploadqr: onRequest({ region }, async (req, res) => {
    if (req.method !== "POST") return refuse(res, 405, "POST only");
    const uid = callerUid(req);
    if (!uid) return refuse(res, 401, "Sign in first.");
    const { clinicId, formId, pngBase64 } = req.body || {};
    if (clinicId !== uid) return refuse(res, 403, "Only the caller's own clinic is served.");
    if (typeof formId !== "string" || !/^[A-Za-z0-9_-]{1,128}$/.test(formId)) return refuse(res, 400, "Not a form id.");
    if (typeof pngBase64 !== "string" || pngBase64.length > (MAX_PNG_BYTES * 4) / 3 + 4) {
      return refuse(res, 400, "pngBase64 must be a PNG image in Base64.");
    }
    const png = Buffer.from(pngBase64, "base64");
    if (png.length < PNG_SIGNATURE.length || !png.subarray(0, PNG_SIGNATURE.length).equals(PNG_SIGNATURE)) {
      return refuse(res, 400, "pngBase64 must be a PNG image in Base64.");
    }
    try {
      const qrCodeUrl = await storePng(`clinics/${clinicId}/forms/${formId}/qr.png`, png);
      res.status(200).json({ qrCodeUrl });
    } catch (e) {
      console.error("uploadqr stand-in:", e.message);
      refuse(res, 502, "The QR image could not be stored.");
    }
  }),
});
