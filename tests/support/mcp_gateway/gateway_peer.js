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
//   notjson  a text that is no JSON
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

async function runQuery({ sql, clinic_id }, requestId, authorization) {
  const echo = () =>
    text(JSON.stringify([{ request_id: requestId, sql, clinic_id, authorization: authorization ?? null }]));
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
