// Loopback TUS 1.0.0 peer for the conformance tests and the uploader benchmark.
// Usage: node server.js --dir DIR [--signature S] [--apikey K] [--port N]
// Prints one line of JSON, {"port": N}, once it listens on 127.0.0.1. Uploads are
// stored in DIR under the last segment of their upload URL.
import http from 'node:http';
import { parseArgs } from 'node:util';
import { Server } from '@tus/server';
import { FileStore } from '@tus/file-store';

const { values } = parseArgs({
  options: {
    dir: { type: 'string' },
    signature: { type: 'string', default: 'test-signature' },
    apikey: { type: 'string', default: 'test-anon-key' },
    port: { type: 'string', default: '0' },
  },
});
if (!values.dir) {
  console.error('server.js: --dir is required');
  process.exit(2);
}

const creationPath = '/storage/v1/upload/resumable/sign';
const requiredMetadata = ['bucketName', 'objectName', 'contentType', 'cacheControl'];

const tus = new Server({
  path: creationPath,
  datastore: new FileStore({ directory: values.dir }),
  async onUploadCreate(req, upload) {
    const metadata = upload.metadata ?? {};
    for (const key of requiredMetadata) {
      if (!metadata[key]) {
        throw { status_code: 400, body: `missing metadata ${key}\n` };
      }
    }
    if (metadata.cacheControl !== '3600') {
      throw { status_code: 400, body: 'unexpected cacheControl\n' };
    }
    return {};
  },
});

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (!url.pathname.startsWith(creationPath)) {
    res.writeHead(404, { 'Content-Length': '0' }).end();
    return;
  }
  if (req.method !== 'OPTIONS' &&
      (req.headers['x-signature'] !== values.signature || req.headers['apikey'] !== values.apikey)) {
    req.resume();
    res.writeHead(403, { 'Content-Length': '0', 'Connection': 'close' }).end();
    return;
  }
  tus.handle(req, res);
});

server.listen(Number(values.port), '127.0.0.1', () => {
  console.log(JSON.stringify({ port: server.address().port }));
});

for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    server.closeAllConnections();
    process.exit(0);
  });
}
