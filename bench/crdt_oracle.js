// The reference Automerge library's side of bench/crdt.cpp: the same workload through its
// low-level API, printed as one JSON line of best-of-N milliseconds and the saved size.
'use strict';
const { createRequire } = require('node:module');
const path = require('node:path');
const A = createRequire(path.join(__dirname, '../tests/peer/package.json'))('@automerge/automerge');

const SIDE = 256; // 65,536 cells
const EDITS = 1000;
const RUNS = Number(process.argv[2] || 3);

function raw(c, r) {
  return (c + r) % 5 === 0 ? `=${c}+${r}` : String(c * r + 0.25);
}
function fmt(c, r) {
  return (c * 7 + r) % 3 === 0 ? 'number:2' : 'general';
}
function build() {
  const h = A.getBackend(A.init({ actor: '0102030405060708090a0b0c0d0e0f10' }));
  const cells = h.putObject('_root', 'cells', {});
  for (let r = 0; r < SIDE; r++)
    for (let c = 0; c < SIDE; c++) {
      const m = h.putObject(cells, `${c},${r}`, {});
      h.put(m, 'raw', raw(c, r), 'str');
      h.put(m, 'fmt', fmt(c, r), 'str');
    }
  h.commit(null, 0);
  return h;
}
function edit(h, actor, seed) {
  const f = h.fork(actor);
  const cells = f.getWithType('_root', 'cells')[1];
  for (let i = 0; i < EDITS; i++) {
    const n = (i * 7919 + seed) % (SIDE * SIDE);
    const cell = f.getWithType(cells, `${n % SIDE},${Math.floor(n / SIDE)}`)[1];
    f.put(cell, 'raw', `edit ${seed} ${i}`, 'str');
  }
  f.commit(null, 0);
  return f;
}
function time(fn) {
  let best = Infinity, result;
  for (let i = 0; i < RUNS; i++) {
    const t = process.hrtime.bigint();
    result = fn();
    best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
  }
  return [best, result];
}

const [buildMs, doc] = time(build);
const [saveMs, bytes] = time(() => doc.save());
const [loadMs, loaded] = time(() => A.getBackend(A.load(bytes)));
let mergeMs = Infinity;
for (let i = 0; i < RUNS; i++) {
  const a = edit(loaded, 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 1), b = edit(loaded, 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 2);
  const t = process.hrtime.bigint();
  a.merge(b);
  mergeMs = Math.min(mergeMs, Number(process.hrtime.bigint() - t) / 1e6);
}
console.log(JSON.stringify({ build_ms: buildMs, save_ms: saveMs, load_ms: loadMs, merge_ms: mergeMs, size: bytes.length }));
