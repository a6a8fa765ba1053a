// DEVELOPMENT STAND-INS of the backend's scan upload and text recognition: HTTP functions in
// europe-west1 of the Functions emulator, where the app looks for its HTTP services while
// DIZODU_FUNCTIONS_EMULATOR_HOST is set. The real backend signs an upload address of its bucket and
// recognises the text of each uploaded page; these let Scan › Upload be tried on a machine without
// any cloud account. No text is recognised: the result says so. Never deploy them.
//
//   POST getSignedUploadUrl {"contentType": "image/jpeg", "ext": "jpg"}
//        -> 200 {"uploadUrl", "gsUri"}: a one-time address of scanUpload on the same emulator
//   PUT  scanUpload?object=scans/<uid>/<id>.jpg&ticket=<t>  (the JPEG)
//        -> 200: the image stored in the storage peer, and extractedText/<id> written with the
//           stand-in result (file, text, language, confidence, metadata {ownerUid, detectedAt})
//
// getSignedUploadUrl needs a caller's ID token (decoded, not verified: the emulator does not verify
// tokens); the upload needs the ticket that came with its address, as a signed address would: an
// HMAC of the object path, the owner and the expiry under DIZODU_LOCAL_CLOUD_SECRET, which
// scripts/run makes per run (the emulator runs each function in a worker of its own, so the two
// share nothing else).
const crypto = require("crypto");

const region = "europe-west1";
const MAX_JPEG_BYTES = 20 * 1024 * 1024;
const JPEG_SIGNATURE = Buffer.from([0xff, 0xd8, 0xff]);
const TICKET_LIFETIME_MS = 15 * 60 * 1000;

module.exports = ({ onRequest, firestore, Timestamp, callerUid, bucketName }) => {
  function ticketOf(object, uid, expires) {
    const secret = process.env.DIZODU_LOCAL_CLOUD_SECRET;
    if (!secret) throw new Error("DIZODU_LOCAL_CLOUD_SECRET is not set");
    return crypto.createHmac("sha256", secret).update(`${object}\n${uid}\n${expires}`).digest("base64url");
  }

  function sameText(a, b) {
    const x = Buffer.from(a);
    const y = Buffer.from(b);
    return x.length === y.length && crypto.timingSafeEqual(x, y);
  }

  function refuse(res, status, message) {
    res.status(status).json({ error: message });
  }

  // The emulator's own address as the app reached it: a loopback host and port only.
  function ownAuthority(req) {
    const host = String(req.get("host") || "");
    return /^(127\.0\.0\.1|localhost|\[::1\]):[0-9]{1,5}$/.test(host) ? host : null;
  }

  async function storeJpeg(path, jpeg, uid) {
    const host = process.env.FIREBASE_STORAGE_EMULATOR_HOST;
    if (!host) throw new Error("no storage peer (FIREBASE_STORAGE_EMULATOR_HOST is not set)");
    const url = `http://${host}/v0/b/${encodeURIComponent(bucketName())}/o?name=${encodeURIComponent(path)}`;
    const answer = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "image/jpeg", "x-goog-meta-uploadedBy": uid },
      body: jpeg,
    });
    if (!answer.ok) throw new Error(`storage answered ${answer.status}`);
  }

  return {
    getSignedUploadUrl: onRequest({ region }, (req, res) => {
      if (req.method !== "POST") return refuse(res, 405, "POST only");
      const uid = callerUid(req);
      if (!uid) return refuse(res, 401, "Sign in first.");
      const body = req.body || {};
      if (body.contentType !== "image/jpeg" || body.ext !== "jpg") return refuse(res, 400, "Only JPEG pages are taken.");
      const authority = ownAuthority(req);
      if (!authority) return refuse(res, 400, "Not reached over a loopback address.");
      const object = `scans/${uid}/${crypto.randomUUID()}.jpg`;
      const expires = Date.now() + TICKET_LIFETIME_MS;
      const project = process.env.GCLOUD_PROJECT;
      const uploadUrl =
        `http://${authority}/${project}/${region}/scanUpload?object=${encodeURIComponent(object)}` +
        `&expires=${expires}&ticket=${encodeURIComponent(ticketOf(object, uid, expires))}`;
      res.status(200).json({ uploadUrl, gsUri: `gs://${bucketName()}/${object}` });
    }),

    scanUpload: onRequest({ region }, async (req, res) => {
      if (req.method !== "PUT") return refuse(res, 405, "PUT only");
      const object = String(req.query.object || "");
      const match = /^scans\/([A-Za-z0-9_-]{1,128})\/[0-9a-f-]{36}\.jpg$/.exec(object);
      const expires = Number(req.query.expires);
      if (!match || !Number.isSafeInteger(expires) || expires < Date.now() ||
          !sameText(ticketOf(object, match[1], expires), String(req.query.ticket || ""))) {
        return refuse(res, 403, "No valid upload address.");
      }
      const issued = { uid: match[1] };
      const jpeg = req.rawBody;
      if (!Buffer.isBuffer(jpeg) || jpeg.length > MAX_JPEG_BYTES || !jpeg.subarray(0, 3).equals(JPEG_SIGNATURE)) {
        return refuse(res, 400, "The body must be a JPEG image.");
      }
      const gsUri = `gs://${bucketName()}/${object}`;
      const id = object.slice(object.lastIndexOf("/") + 1, -".jpg".length);
      try {
        await storeJpeg(object, jpeg, issued.uid);
        await firestore().collection("extractedText").doc(id).set({
          file: gsUri,
          text:
            "Textigenkänning finns inte i det lokala molnet.\n" +
            "Bilden är sparad; i drift står den igenkända texten här.",
          language: "sv",
          confidence: 1,
          metadata: { ownerUid: issued.uid, detectedAt: Timestamp.now(), source: "local-cloud" },
        });
        res.status(200).end();
      } catch (e) {
        console.error("scanUpload stand-in:", e.message);
        refuse(res, 502, "The page could not be stored.");
      }
    }),
  };
};
