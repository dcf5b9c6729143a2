// npm @zeit/cosmosdb-server, a Cosmos DB emulator, on 127.0.0.1 over https with a test
// certificate, behind the checks the emulator does not make itself:
// - every request must carry x-ms-version 2018-12-31, an x-ms-date within 15 minutes of now,
//   and a master-key authorization that signs the verb, the resource type, the resource link
//   (the unescaped path of the resource, the parent's for a feed) and the date with KEY;
//   anything else is answered 401 with the service's wording;
// - a feed read without x-ms-max-item-count gets PAGE items a page, as the service has a
//   page size of its own;
// - like a query over many partitions, a document listing or query first answers LEAD pages
//   that hold no document but a continuation.
//
//     node cosmos_server.js PORT CERT KEYFILE KEY PAGE LEAD
//
// It prints "ready" once it listens; the log goes to standard error.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { createHttpsServer } = require(path.join(__dirname, "node", "node_modules", "@zeit", "cosmosdb-server"));

const [port, certFile, keyFile, masterKey, page, lead] = process.argv.slice(2);
const key = Buffer.from(masterKey, "base64");
const LEAD_TOKEN = "lead-page:";

function unauthorized(res, message) {
  res.statusCode = 401;
  res.setHeader("content-type", "application/json");
  res.end(JSON.stringify({ code: "Unauthorized", message }));
}

// The resource type and link the service signs for a request path.
function resource(pathname) {
  const segments = pathname.split("/").filter(s => s !== "").map(decodeURIComponent);
  if (segments.length % 2 === 1) {
    return [segments[segments.length - 1], segments.slice(0, -1).join("/")];
  }
  return [segments[segments.length - 2] || "", segments.join("/")];
}

function authorized(req, res) {
  if (req.headers["x-ms-version"] !== "2018-12-31") {
    unauthorized(res, "x-ms-version is missing or not 2018-12-31");
    return false;
  }
  const date = req.headers["x-ms-date"] || "";
  const when = Date.parse(date);
  if (!/^[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT$/.test(date) || isNaN(when) ||
      Math.abs(Date.now() - when) > 15 * 60 * 1000) {
    unauthorized(res, "The input date header is invalid format or outside the allowed time window");
    return false;
  }
  const [type, link] = resource(new URL(req.url, "https://h").pathname);
  const payload = `${req.method.toLowerCase()}\n${type}\n${link}\n${date.toLowerCase()}\n\n`;
  const signature = crypto.createHmac("sha256", key).update(payload, "utf8").digest("base64");
  const expected = "type=master&ver=1.0&sig=" + signature;
  let given = "";
  try {
    given = decodeURIComponent(req.headers.authorization || "");
  } catch (err) {
    given = "";
  }
  if (given !== expected) {
    unauthorized(res, "The input authorization token can't serve the request. Please check that the expected " +
      "payload is built as per the protocol, and check the key being used. Server used the following payload " +
      "to sign: '" + payload.replace(/\n/g, "\\n") + "'");
    return false;
  }
  return true;
}

function isDocumentFeed(req) {
  return /\/docs\/?$/.test(new URL(req.url, "https://h").pathname) &&
    (req.method === "GET" || req.headers["x-ms-documentdb-isquery"] === "true");
}

// Answers an empty page with a continuation while lead pages remain; false when the
// request goes on to the emulator (its own continuation, if any, restored).
function leadPage(req, res) {
  if (!isDocumentFeed(req)) return false;
  const token = req.headers["x-ms-continuation"];
  let remaining = Number(lead);
  if (token !== undefined && token.startsWith(LEAD_TOKEN)) {
    remaining = Number(token.slice(LEAD_TOKEN.length));
    delete req.headers["x-ms-continuation"];
  } else if (token !== undefined) {
    return false;
  }
  if (remaining <= 0) return false;
  req.resume();
  res.statusCode = 200;
  res.setHeader("content-type", "application/json");
  res.setHeader("x-ms-continuation", LEAD_TOKEN + (remaining - 1));
  res.end(JSON.stringify({ _rid: "", Documents: [], _count: 0 }));
  return true;
}

const server = createHttpsServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) });
const [emulator] = server.listeners("request");
server.removeAllListeners("request");
server.on("request", (req, res) => {
  if (!authorized(req, res)) {
    req.resume();
    return;
  }
  if (leadPage(req, res)) return;
  if (req.headers["x-ms-max-item-count"] === undefined) req.headers["x-ms-max-item-count"] = page;
  emulator(req, res);
});
server.listen(Number(port), "127.0.0.1", () => process.stdout.write("ready\n"));
