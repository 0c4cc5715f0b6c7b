// Reads a bag of ours with @foxglove/rosbag2-web (its own SQLite, sql.js) and decodes the
// messages with @foxglove/rosmsg2-serialization from the .msg definitions, then compares
// topics, types, counts, timestamps and every field value with what `pelorin_bag export
// --format jsonl` printed for the same bag.
//
//   node read_bag.js --bag DIR --expected FILE.jsonl --definitions DIR --interfaces DIR
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {SqliteSqljs} = require('@foxglove/rosbag2-web');
const {parse} = require('@foxglove/rosmsg');
const {MessageReader} = require('@foxglove/rosmsg2-serialization');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];

// ---- message definitions: "pkg/msg/Type" -> text with every type name qualified ----------
const PRIMITIVES = new Set(['bool', 'byte', 'char', 'float32', 'float64', 'int8', 'uint8',
  'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64', 'string', 'wstring']);
const texts = new Map();

function qualify(pkg, text) {
  return text.split('\n').map((line) => {
    const body = line.replace(/#.*/, '').trim();
    if (body === '' || body.includes('=')) return line;
    const [type, ...rest] = body.split(/\s+/);
    const base = type.replace(/\[.*$/, '').replace(/<=.*$/, '');
    if (PRIMITIVES.has(base) || base.includes('/')) return line;
    return `${pkg}/${type} ${rest.join(' ')}`;
  }).join('\n');
}

function readPackage(pkg, dir) {
  const folder = path.join(dir, 'msg');
  if (!fs.existsSync(folder)) return;
  for (const file of fs.readdirSync(folder)) {
    texts.set(`${pkg}/${path.parse(file).name}`,
      qualify(pkg, fs.readFileSync(path.join(folder, file), 'utf8')));
  }
}
for (const pkg of fs.readdirSync(args.interfaces)) {
  if (fs.statSync(path.join(args.interfaces, pkg)).isDirectory()) {
    readPackage(pkg, path.join(args.interfaces, pkg));
  }
}
readPackage('pelorin', args.definitions);

function readerOf(type) {  // type: "pkg/msg/Type"
  const key = type.replace('/msg/', '/');
  assert(texts.has(key), `no definition of ${type}`);
  let text = `MSG: ${key}\n${texts.get(key)}`;
  for (const [other, body] of texts) {
    if (other !== key) text += `\n${'='.repeat(80)}\nMSG: ${other}\n${body}`;
  }
  return new MessageReader(parse(text, {ros2: true}));
}

// ---- values: foxglove's (BigInt, typed arrays, NaN) against JSON's -----------------------
function same(actual, expected, where) {
  if (typeof actual === 'bigint') {
    assert.strictEqual(Number(actual), expected, where);
  } else if (ArrayBuffer.isView(actual) || Array.isArray(actual)) {
    assert(Array.isArray(expected), `${where}: expected ${JSON.stringify(expected)}`);
    assert.strictEqual(actual.length, expected.length, `${where}: length`);
    for (let i = 0; i < actual.length; ++i) same(actual[i], expected[i], `${where}.${i}`);
  } else if (actual !== null && typeof actual === 'object') {
    assert.deepStrictEqual(Object.keys(actual), Object.keys(expected), `${where}: fields`);
    for (const key of Object.keys(actual)) same(actual[key], expected[key], `${where}.${key}`);
  } else if (typeof actual === 'number' && !Number.isFinite(actual)) {
    assert.strictEqual(expected, null, where);  // JSON has no NaN or infinity
  } else if (typeof actual === 'boolean' && typeof expected === 'number') {
    assert.strictEqual(Number(actual), expected, where);
  } else {
    assert.strictEqual(actual, expected, where);
  }
}

async function main() {
  const expected = fs.readFileSync(args.expected, 'utf8').trim().split('\n')
    .filter((line) => line !== '').map((line) => {
      // Timestamps exceed a double's 53 bits: taken from the text exactly.
      const parsed = JSON.parse(line);
      parsed.timestamp = BigInt(line.match(/"timestamp": ?(\d+)/)[1]);
      return parsed;
    });
  const metadata = fs.readFileSync(path.join(args.bag, 'metadata.yaml'), 'utf8');
  const files = fs.readdirSync(args.bag).filter((name) => name.endsWith('.db3')).sort();
  assert.strictEqual(files.length, 1);
  assert(metadata.includes(`- ${files[0]}`), 'metadata lists the file');

  // The WebAssembly SQLite given as octets: under node, emscripten would fetch() a path.
  await SqliteSqljs.Initialize({
    wasmBinary: fs.readFileSync(require.resolve('@foxglove/sql.js/dist/sql-wasm.wasm'))});
  const db = new SqliteSqljs(new Uint8Array(fs.readFileSync(path.join(args.bag, files[0]))));
  await db.open();
  const topics = await db.readTopics();
  const wantTopics = new Map();
  for (const line of expected) wantTopics.set(line.topic, line.type);
  assert.deepStrictEqual(new Map(topics.map((t) => [t.name, t.type])), wantTopics);
  for (const topic of topics) assert.strictEqual(topic.serializationFormat, 'cdr');

  const counts = await db.messageCounts();
  for (const [name] of wantTopics) {
    assert.strictEqual(counts.get(name), expected.filter((l) => l.topic === name).length, name);
  }
  const [start, end] = await db.timeRange();
  const nanoseconds = (time) => BigInt(time.sec) * 1000000000n + BigInt(time.nsec);
  const times = expected.map((l) => l.timestamp).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  assert.strictEqual(nanoseconds(start), times[0]);
  assert.strictEqual(nanoseconds(end), times[times.length - 1]);

  const readers = new Map();
  // In timestamp order, as ours come (the timestamps of the test bag are distinct).
  const messages = [];
  for await (const message of db.readMessages({})) messages.push(message);
  messages.sort((a, b) => {
    const [x, y] = [nanoseconds(a.timestamp), nanoseconds(b.timestamp)];
    return x < y ? -1 : x > y ? 1 : 0;
  });
  let index = 0;
  for (const message of messages) {
    const want = expected[index];
    const where = `message ${index} (${want.topic})`;
    assert.strictEqual(message.topic.name, want.topic, where);
    assert.strictEqual(nanoseconds(message.timestamp), want.timestamp, where);
    if (!readers.has(want.type)) readers.set(want.type, readerOf(want.type));
    same(readers.get(want.type).readMessage(message.data), want.message, where);
    ++index;
  }
  assert.strictEqual(index, expected.length, 'message count');
  await db.close();
  console.log(`read ${index} messages on ${topics.length} topics: all as exported`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
