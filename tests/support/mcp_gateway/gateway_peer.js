// A loopback analytics gateway for tests: the MCP SDK's low-level server in stateless Streamable HTTP mode
// with one tool, run_bigquery_query, whose answers are scripted by the clinic id it is given.
//
//   node gateway_peer.js        prints "listening <port>" once it accepts connections
//
// POST /mcp answers as an event stream, POST /mcp-json as a plain JSON body. Every request gets a
// server and a transport of its own (no session). Clinic ids:
//   echo     one row: the request id, the SQL, the clinic id and the Authorization header (or null)
//   slow     the same after 800 ms
//   list     a list of two row objects and one number
//   empty    {"rows": []}
//   one      one object without "rows"
//   failing  a tool error with a text
//   echoing-failure  a tool error whose text quotes the SQL
//   notjson  a text that is no JSON
//   claims-* the compliance claim statistics: each answers only the exact query texts of its
//            script below (as sent, with the client's LIMIT); any other text is a tool error
'use strict';
const http = require('node:http');
const { Server } = require('@modelcontextprotocol/sdk/server/index.js');
const { StreamableHTTPServerTransport } = require('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { CallToolRequestSchema, ListToolsRequestSchema } = require('@modelcontextprotocol/sdk/types.js');

const text = (value) => ({ content: [{ type: 'text', text: value }] });

const tool = {
  name: 'run_bigquery_query',
  description: 'Runs one read-only query',
  inputSchema: {
    type: 'object',
    properties: { sql: { type: 'string' }, clinic_id: { type: 'string' } },
    required: ['sql', 'clinic_id'],
  },
};

// The compliance repository's queries against claims_latest, byte for byte as the client sends them.
const WINDOW = 'treatment_date >= DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY)';
const PROBE = 'SELECT * FROM claims_latest LIMIT 1';
const TOTALS = `SELECT COUNT(*) AS total, COUNTIF(error_code IS NOT NULL) AS errs FROM claims_latest WHERE ${WINDOW}\nLIMIT 1`;
const TOP = `SELECT error_code, COUNT(*) AS c FROM claims_latest WHERE error_code IS NOT NULL AND ${WINDOW} GROUP BY error_code ORDER BY c DESC LIMIT 5`;
const latency = (column) =>
  `SELECT COUNTIF(DATE_DIFF(DATE(${column}), treatment_date, DAY) > 14) AS late FROM claims_latest ` +
  `WHERE ${column} IS NOT NULL AND treatment_date IS NOT NULL AND ${WINDOW}\nLIMIT 1`;
const FAIL = { error: 'Query failed: quota exceeded' };
const claimRow = { claim_id: 'k1', treatment_date: '2025-03-01', error_code: null, created_at: '2025-03-02', submission_date: '2025-03-20' };
const claimScripts = {
  'claims-empty': { [PROBE]: [] },
  // Errors and a submission date: "submission_date" is chosen before "created_at".
  'claims-full': {
    [PROBE]: [claimRow],
    [TOTALS]: [{ total: '17', errs: 3 }],
    [TOP]: [{ error_code: 'E12', c: 2 }, { error_code: 'E7', c: '1' }],
    [latency('submission_date')]: [{ late: 4 }],
  },
  // No date column and no errors: neither the error codes nor the latency are asked for.
  'claims-nodate': {
    [PROBE]: [{ claim_id: 'k1', treatment_date: '2025-03-01' }],
    [TOTALS]: [{ total: 17.9, errs: 0 }],
  },
  'claims-latefails': {
    [PROBE]: [{ treatment_date: '2025-03-01', created_at: '2025-03-02' }],
    [TOTALS]: [{ total: 5, errs: 1 }],
    [TOP]: [{ error_code: 'E3', c: 1 }],
    [latency('created_at')]: FAIL,
  },
  'claims-totalsfail': { [PROBE]: [claimRow], [TOTALS]: FAIL },
};

function scriptedClaims(script, sql) {
  const answer = Object.prototype.hasOwnProperty.call(script, sql) ? script[sql] : { error: `unscripted query: ${sql}` };
  if (answer && answer.error) return { content: [{ type: 'text', text: answer.error }], isError: true };
  return text(JSON.stringify(answer));
}

async function runQuery({ sql, clinic_id }, requestId, authorization) {
  const echo = () =>
    text(JSON.stringify([{ request_id: requestId, sql, clinic_id, authorization: authorization ?? null }]));
  if (Object.prototype.hasOwnProperty.call(claimScripts, clinic_id)) return scriptedClaims(claimScripts[clinic_id], sql);
  switch (clinic_id) {
    case 'echo':
      return echo();
    case 'slow':
      await new Promise((resolve) => setTimeout(resolve, 800));
      return echo();
    case 'list':
      return text('[{"z":1,"a":"x"},{"z":2,"a":"y"},5]');
    case 'empty':
      return text('{"rows": []}');
    case 'one':
      return text('{"total":7,"clinic":"c"}');
    case 'failing':
      return { content: [{ type: 'text', text: 'Table not found: claims_latest' }], isError: true };
    case 'echoing-failure':
      return { content: [{ type: 'text', text: `Unrecognized name: ${sql}` }], isError: true };
    case 'notjson':
      return text('Syntax error at [1:8]');
    default:
      return text('[]');
  }
}

function makeServer(authorization) {
  const server = new Server({ name: 'analytics-gateway-peer', version: '1.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: [tool] }));
  server.setRequestHandler(CallToolRequestSchema, async (request, extra) => {
    if (request.params.name !== tool.name) {
      return { content: [{ type: 'text', text: `Unknown tool ${request.params.name}` }], isError: true };
    }
    return runQuery(request.params.arguments ?? {}, extra.requestId, authorization);
  });
  return server;
}

const httpServer = http.createServer((req, res) => {
  const path = new URL(req.url, 'http://localhost').pathname;
  if (req.method !== 'POST' || (path !== '/mcp' && path !== '/mcp-json')) {
    res.writeHead(404).end();
    return;
  }
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', async () => {
    let body;
    try {
      body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    } catch {
      res.writeHead(400).end();
      return;
    }
    const server = makeServer(req.headers['authorization']);
    const transport = new StreamableHTTPServerTransport({
      sessionIdGenerator: undefined,
      enableJsonResponse: path === '/mcp-json',
    });
    res.on('close', () => {
      transport.close();
      server.close();
    });
    try {
      await server.connect(transport);
      await transport.handleRequest(req, res, body);
    } catch (error) {
      process.stderr.write(`gateway peer: ${error}\n`);
      if (!res.headersSent) res.writeHead(500).end();
    }
  });
});

httpServer.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${httpServer.address().port}\n`);
});
