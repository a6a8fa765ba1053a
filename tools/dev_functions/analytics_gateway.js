// DEVELOPMENT STAND-IN of the analytics query gateway: an HTTP function `mcp` in europe-west3 of the
// Functions emulator, where the app looks for the gateway while DIZODU_FUNCTIONS_EMULATOR_HOST is
// set. It speaks the gateway's protocol with the MCP SDK (stateless Streamable HTTP, JSON answers)
// and offers its one tool, run_bigquery_query {sql, clinic_id}. The real gateway runs any read-only
// query on the clinic's warehouse; this one answers from the clinic's documents in the database
// emulator, and only two shapes of query:
//
//   SELECT * FROM <table> [LIMIT n]          the rows (at most n, at most 100)
//   SELECT COUNT(*) [AS name] FROM <table>   one row {name: count} ("total" without a name)
//
// over the tables patients and bookings (made from the clinic's documents) and claims_latest
// (empty: the demo clinic has sent no claims). Any other query is a tool error that says what is
// answered. The clinic is served only to the account whose ID token comes with the request (the
// clinic of an account is stored under its user id). Never deploy it.
const { Server } = require("@modelcontextprotocol/sdk/server/index.js");
const { StreamableHTTPServerTransport } = require("@modelcontextprotocol/sdk/server/streamableHttp.js");
const { CallToolRequestSchema, ListToolsRequestSchema } = require("@modelcontextprotocol/sdk/types.js");

const region = "europe-west3";
const MAX_ROWS = 100;
const TABLES = ["patients", "bookings", "claims_latest"];

const tool = {
  name: "run_bigquery_query",
  description:
    "Runs one read-only query on the clinic's data. Local stand-in: answers SELECT * FROM <table> [LIMIT n] " +
    `and SELECT COUNT(*) [AS name] FROM <table>, for the tables ${TABLES.join(", ")}.`,
  inputSchema: {
    type: "object",
    properties: { sql: { type: "string" }, clinic_id: { type: "string" } },
    required: ["sql", "clinic_id"],
  },
};

const text = (value) => ({ content: [{ type: "text", text: value }] });
const toolError = (message) => ({ content: [{ type: "text", text: message }], isError: true });

function isoOf(value) {
  return value && typeof value.toDate === "function" ? value.toDate().toISOString() : null;
}

// The rows of a table, made from the clinic's documents.
async function rowsOf(db, clinicId, table) {
  const clinic = db.collection("clinics").doc(clinicId);
  if (table === "patients") {
    const docs = (await clinic.collection("patients").get()).docs;
    return docs.map((doc) => {
      const data = doc.data();
      return {
        patient_id: doc.id,
        full_name: data.fullName ?? null,
        personal_id: data.personalId ?? null,
        created_at: isoOf(data.createdAt),
      };
    });
  }
  if (table === "bookings") {
    const docs = (await clinic.collection("bookings").get()).docs;
    return docs.map((doc) => {
      const data = doc.data();
      return {
        booking_id: doc.id,
        patient_id: data.patientId ?? null,
        patient_name: data.patientName ?? null,
        start: isoOf(data.start),
        duration_min: data.durationMin ?? null,
        status: data.active === false ? "CANCELLED" : "BOOKED",
        notes: data.notes ?? null,
      };
    });
  }
  return [];
}

// The answer to one query, or a tool error.
async function answer(db, clinicId, sql) {
  const query = String(sql).trim().replace(/;\s*$/, "").replace(/\s+/g, " ");
  const all = /^SELECT \* FROM `?([a-z_]+)`?(?: LIMIT ([0-9]+))?$/i.exec(query);
  const count = /^SELECT COUNT\(\*\)(?: AS ([A-Za-z_][A-Za-z0-9_]*))? FROM `?([a-z_]+)`?(?: LIMIT [0-9]+)?$/i.exec(query);
  const table = all ? all[1] : count ? count[2] : null;
  if (!table) {
    return toolError(
      "The local analytics gateway answers only SELECT * FROM <table> [LIMIT n] and " +
        `SELECT COUNT(*) [AS name] FROM <table>, for the tables ${TABLES.join(", ")}.`,
    );
  }
  if (!TABLES.includes(table.toLowerCase())) {
    return toolError(`Table not found: ${table} (the local analytics gateway has ${TABLES.join(", ")})`);
  }
  const rows = await rowsOf(db, clinicId, table.toLowerCase());
  if (count) return text(JSON.stringify([{ [count[1] || "total"]: rows.length }]));
  const limit = Math.min(all[2] === undefined ? MAX_ROWS : Number(all[2]), MAX_ROWS);
  return text(JSON.stringify(rows.slice(0, limit)));
}

module.exports = ({ onRequest, firestore, callerUid }) => {
  function makeServer(uid) {
    const server = new Server({ name: "local-analytics-gateway", version: "1.0.0" }, { capabilities: { tools: {} } });
    server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: [tool] }));
    server.setRequestHandler(CallToolRequestSchema, async (request) => {
      if (request.params.name !== tool.name) return toolError(`Unknown tool ${request.params.name}`);
      const { sql, clinic_id: clinicId } = request.params.arguments ?? {};
      if (typeof sql !== "string" || typeof clinicId !== "string") return toolError("sql and clinic_id must be text.");
      if (clinicId !== uid) return toolError("Only the signed-in account's own clinic is served.");
      return answer(firestore(), clinicId, sql);
    });
    return server;
  }

  return {
    mcp: onRequest({ region }, async (req, res) => {
      if (req.method !== "POST") return res.status(405).json({ error: "POST only" });
      const uid = callerUid(req);
      if (!uid) return res.status(401).json({ error: "Sign in first." });
      const server = makeServer(uid);
      const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
      res.on("close", () => {
        transport.close();
        server.close();
      });
      try {
        await server.connect(transport);
        await transport.handleRequest(req, res, req.body);
      } catch (error) {
        console.error("analytics gateway stand-in:", error);
        if (!res.headersSent) res.status(500).end();
      }
    }),
  };
};
