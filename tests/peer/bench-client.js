// Uploads one file with tus-js-client to the loopback peer, for the uploader benchmark.
// Usage: node bench-client.js --file F --endpoint URL [--signature S] [--apikey K]
// Streams the file in 6 MiB chunks with the same retry delays as the app.
import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { Upload } from 'tus-js-client';

const { values } = parseArgs({
  options: {
    file: { type: 'string' },
    endpoint: { type: 'string' },
    signature: { type: 'string', default: 'test-signature' },
    apikey: { type: 'string', default: 'test-anon-key' },
  },
});

const size = fs.statSync(values.file).size;
const upload = new Upload(fs.createReadStream(values.file), {
  endpoint: values.endpoint,
  uploadSize: size,
  chunkSize: 6 * 1024 * 1024,
  retryDelays: [0, 3000, 5000, 10000, 20000],
  headers: { 'x-signature': values.signature, apikey: values.apikey },
  metadata: {
    bucketName: 'session-files',
    objectName: 'bench/upload.bin',
    contentType: 'audio/wav',
    cacheControl: '3600',
  },
  onError(error) {
    console.error(`bench-client: ${error.message}`);
    process.exit(1);
  },
  onSuccess() {
    console.log(JSON.stringify({ url: upload.url }));
  },
});
upload.start();
