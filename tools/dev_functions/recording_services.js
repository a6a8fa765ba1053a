// DEVELOPMENT STAND-INS of the backend's services for finished recordings: HTTP functions in
// europe-west1 of the Functions emulator, where the app looks for its HTTP services while
// DIZODU_FUNCTIONS_EMULATOR_HOST is set. Never deploy them.
//
//   POST summarizetranscription {"userId", "fileName", "prePrompt", "targetLanguage"}
//        -> 200 {"summary"}
//      The real service has a language model write the summary; there is none here, so the
//      stand-in answers with the transcript's first sentences under a heading that says so. The app
//      stores the answer as the recording's summary. The caller's uid must be the userId.
//   POST createjournalentry {"patientId", "userId", "text"}
//        -> 200 {"entryId"}
//      The real service writes the summary into the patient's journal in the outside journal
//      system; there is none here, so the entry is taken and dropped (the app keeps its receipt).
//
// Both need a caller's ID token (decoded, not verified).
const crypto = require("crypto");

const region = "europe-west1";
const MAX_TRANSCRIPT_BYTES = 5 * 1024 * 1024;
const SENTENCES = 3;

module.exports = ({ onRequest, callerUid, bucketName }) => {
  function refuse(res, status, message) {
    res.status(status).json({ error: message });
  }

  // The transcript object's text (corrected text first, else the segments joined), or null.
  async function transcriptText(path) {
    const host = process.env.FIREBASE_STORAGE_EMULATOR_HOST;
    if (!host) throw new Error("no storage peer (FIREBASE_STORAGE_EMULATOR_HOST is not set)");
    const url = `http://${host}/v0/b/${encodeURIComponent(bucketName())}/o/${encodeURIComponent(path)}?alt=media`;
    const answer = await fetch(url);
    if (answer.status === 404) return null;
    if (!answer.ok) throw new Error(`storage answered ${answer.status}`);
    const body = Buffer.from(await answer.arrayBuffer());
    if (body.length > MAX_TRANSCRIPT_BYTES) throw new Error("the transcript is too large");
    const transcript = (JSON.parse(body.toString("utf8")) || {}).transcript || {};
    const corrected = transcript._openai_correction && transcript._openai_correction.corrected_text;
    if (typeof corrected === "string" && corrected.trim()) return corrected.trim();
    const segments = Array.isArray(transcript.segments) ? transcript.segments : [];
    return segments.map((s) => String((s && s.text) || "").trim()).filter(Boolean).join(" ") || null;
  }

  return {
    createjournalentry: onRequest({ region }, (req, res) => {
      if (req.method !== "POST") return refuse(res, 405, "POST only");
      if (!callerUid(req)) return refuse(res, 401, "Sign in first.");
      const { patientId, text } = req.body || {};
      const knownPatient = (typeof patientId === "string" && patientId !== "") || Number.isInteger(patientId);
      if (!knownPatient || typeof text !== "string") return refuse(res, 400, "A patientId and a text are needed.");
      res.status(200).json({ entryId: `local-${crypto.randomUUID()}` });
    }),

    summarizetranscription: onRequest({ region }, async (req, res) => {
      if (req.method !== "POST") return refuse(res, 405, "POST only");
      const uid = callerUid(req);
      if (!uid) return refuse(res, 401, "Sign in first.");
      const { userId, fileName } = req.body || {};
      if (userId !== uid) return refuse(res, 403, "Only the caller's own recordings are summarised.");
      if (typeof fileName !== "string" || !/^[A-Za-z0-9_.-]{1,200}$/.test(fileName) || fileName.includes("..")) {
        return refuse(res, 400, "Not a transcript name.");
      }
      try {
        const text = await transcriptText(`${uid}/transcriptions/${fileName}`);
        if (!text) return refuse(res, 404, "No transcript for this recording.");
        const sentences = text.match(/[^.!?]+[.!?]*/g) || [text];
        const summary =
          "Sammanfattning från det lokala molnet (utan språkmodell): " +
          sentences.slice(0, SENTENCES).map((s) => s.trim()).join(" ");
        res.status(200).json({ summary });
      } catch (e) {
        console.error("summarizetranscription stand-in:", e.message);
        refuse(res, 502, "The transcript could not be read.");
      }
    }),
  };
};
