// What the HTTP stand-ins of the local cloud need to know about a request and the project.

// The uid of the caller's ID token (decoded, not verified: the emulator does not verify tokens), or
// null.
function callerUid(req) {
  const header = req.get("authorization") || "";
  const match = /^Bearer ([^.\s]+)\.([^.\s]+)\.([^.\s]*)$/.exec(header);
  if (!match) return null;
  try {
    const claims = JSON.parse(Buffer.from(match[2], "base64url").toString("utf8"));
    const uid = claims.user_id || claims.sub;
    return typeof uid === "string" && /^[A-Za-z0-9_-]{1,128}$/.test(uid) ? uid : null;
  } catch (e) {
    return null;
  }
}

// The object-storage bucket of the project, as the app is built for it.
function bucketName() {
  try {
    const config = JSON.parse(process.env.FIREBASE_CONFIG || "{}");
    if (config.storageBucket) return config.storageBucket;
  } catch (e) {
    // fall through to the project's default bucket
  }
  return `${process.env.GCLOUD_PROJECT}.appspot.com`;
}

module.exports = { callerUid, bucketName };
