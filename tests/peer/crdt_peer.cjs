// Checks our CRDT document files against the reference Automerge library, in both directions.
//   node crdt_peer.cjs PLENKO_DEV ours-in-oracle | oracle-in-ours | merge | history
// Exits non-zero on the first mismatch (a missing peer library fails as well).
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const [plenkoDev, mode] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'crdt-peer-'));
let failures = 0;

function fail(what, detail) {
  failures++;
  console.error(`FAIL ${what}${detail ? ': ' + detail : ''}`);
}

// ---- our side ----

function ours(...args) {
  return execFileSync(plenkoDev, ['crdt', ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}
function ourApply(input, script, name) {
  const scriptFile = path.join(work, name + '.json');
  const out = path.join(work, name + '.automerge');
  fs.writeFileSync(scriptFile, JSON.stringify(script, (k, v) => (typeof v === 'bigint' ? `@big${v}@` : v))
    .replace(/"@big(-?\d+)@"/g, '$1'));
  ours('apply', input, out, scriptFile);
  return out;
}
function ourDump(file) {
  return JSON.parse(ours('dump', file));
}

// ---- the oracle ----

function typedDump(doc) {
  const h = A.getBackend(doc);
  function walk(obj) {
    const t = h.objInfo(obj).type;
    if (t === 'text') return { text: h.text(obj) };
    const seq = t === 'list', keys = seq ? [...Array(h.length(obj)).keys()] : h.keys(obj), out = seq ? [] : {};
    for (const k of keys) {
      const vals = h.getAll(obj, k).map(([ty, v]) => ['map', 'list', 'text'].includes(ty) ? walk(v)
        : [ty, ty === 'bytes' ? Buffer.from(v).toString('hex') : v]);
      const e = vals.length === 1 ? vals[0] : { conflicts: vals };
      seq ? out.push(e) : (out[k] = e);
    }
    return out;
  }
  const out = JSON.stringify({ heads: A.getHeads(doc), root: walk('_root') },
    (k, v) => typeof v === 'bigint' ? { '\u0000big': v.toString() } : v);
  return JSON.parse(out.replace(/\{"\\u0000big":"(-?\d+)"\}/g, '$1'));
}

// The same dump of the document as it was at some heads.
function typedDumpAt(h, heads) {
  function walk(obj) {
    const t = h.objInfo(obj, heads).type;
    if (t === 'text') return { text: h.text(obj, heads) };
    const seq = t === 'list', keys = seq ? [...Array(h.length(obj, heads)).keys()] : h.keys(obj, heads), out = seq ? [] : {};
    for (const k of keys) {
      const vals = h.getAll(obj, k, heads).map(([ty, v]) => ['map', 'list', 'text'].includes(ty) ? walk(v)
        : [ty, ty === 'bytes' ? Buffer.from(v).toString('hex') : v]);
      const e = vals.length === 1 ? vals[0] : { conflicts: vals };
      seq ? out.push(e) : (out[k] = e);
    }
    return out;
  }
  const out = JSON.stringify({ heads: heads.slice().sort(), root: walk('_root') },
    (k, v) => typeof v === 'bigint' ? { '\u0000big': v.toString() } : v);
  return JSON.parse(out.replace(/\{"\\u0000big":"(-?\d+)"\}/g, '$1'));
}

function same(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a === b || (Number.isNaN(a) && Number.isNaN(b));
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return a === b;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a), kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && same(a[k], b[k]));
}

// Runs a script on a low-level oracle handle, exactly as plenko-dev crdt apply does.
function resolve(h, p) {
  let obj = '_root';
  for (const step of p) {
    const v = h.getWithType(obj, step);
    if (!v || !['map', 'list', 'text'].includes(v[0])) throw new Error('path is not an object');
    obj = v[1];
  }
  return obj;
}
function oracleValue([type, v]) {
  if (type === 'bytes') return [Uint8Array.from(Buffer.from(v, 'hex')), 'bytes'];
  return [v, type];
}
function objInit(kind) {
  return kind === 'map' ? {} : kind === 'list' ? [] : '';
}
function oracleStep(h, step) {
  const [name, arg] = Object.entries(step)[0];
  if (name === 'actor') {
    h.commit(null, 0);
    return h.fork(arg);
  }
  if (name === 'commit') {
    h.commit(arg.message ?? null, arg.time ?? 0);
    return h;
  }
  const obj = resolve(h, arg[0]);
  const key = arg[1];
  if (name === 'delete') h.delete(obj, key);
  else if (name === 'put') h.put(obj, key, ...oracleValue(arg[2]));
  else if (name === 'insert') h.insert(obj, key, ...oracleValue(arg[2]));
  else if (name === 'put_object') h.putObject(obj, key, objInit(arg[2]));
  else if (name === 'insert_object') h.insertObject(obj, key, objInit(arg[2]));
  else throw new Error('unknown step ' + name);
  return h;
}
function oracleRun(h, script) {
  for (const step of script) h = oracleStep(h, step);
  h.commit(null, 0);
  return h;
}
function handleDoc(h) {
  return A.load(h.save());
}

// ---- scenarios ----

function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ACTORS = ['0102030405060708090a0b0c0d0e0f10', 'a0a1a2a3a4a5a6a7a8a9aaabacadaeaf', '5555', 'ff00ff00ff00ff00'];

function randomScalar(r) {
  const pick = Math.floor(r() * 11);
  switch (pick) {
    case 0: return ['str', ['', 'a', 'hello', 'κόσμε', 'x'.repeat(300), '0,0'][Math.floor(r() * 6)]];
    case 1: return ['int', [0, 1, -1, 63, 64, -65, 2 ** 40, -(2 ** 53) + 1][Math.floor(r() * 8)]];
    case 2: return ['int', [9223372036854775807n, -9223372036854775808n][Math.floor(r() * 2)]];
    case 3: return ['uint', [0, 127, 128, 18446744073709551615n][Math.floor(r() * 4)]];
    case 4: return ['f64', [0.5, -1.25, 1e300, 3, 0][Math.floor(r() * 5)]];
    case 5: return ['boolean', r() < 0.5];
    case 6: return ['null', null];
    case 7: return ['bytes', ['', '00', 'deadbeef'][Math.floor(r() * 3)]];
    case 8: return ['counter', Math.floor(r() * 100) - 50];
    case 9: return ['timestamp', [0, 1700000000123, -86400001][Math.floor(r() * 3)]];
    default: return ['str', 'k' + Math.floor(r() * 5)];
  }
}

// Random edits, each tried on the oracle handle first so the script only holds valid steps.
function randomSteps(h, r, n, actorPool) {
  const steps = [];
  const objects = () => {
    const found = [[[], 'map']];
    const visit = (obj, p, depth) => {
      if (depth > 3) return;
      const t = h.objInfo(obj).type;
      const keys = t === 'map' ? h.keys(obj) : [...Array(h.length(obj)).keys()];
      for (const k of keys) {
        const v = h.getWithType(obj, k);
        if (v && (v[0] === 'map' || v[0] === 'list')) {
          found.push([[...p, k], v[0]]);
          visit(v[1], [...p, k], depth + 1);
        }
      }
    };
    visit('_root', [], 0);
    return found;
  };
  for (let i = 0; i < n; i++) {
    const all = objects();
    const [p, type] = all[Math.floor(r() * all.length)];
    let step;
    const x = r();
    if (actorPool && x < 0.05) step = { actor: actorPool[Math.floor(r() * actorPool.length)] };
    else if (x < 0.15) step = { commit: { time: 0 } };
    else if (type === 'map') {
      const key = ['a', 'b', 'c', 'cells', 'Ωmega', ''][Math.floor(r() * 6)];
      const y = r();
      if (y < 0.55) step = { put: [p, key, randomScalar(r)] };
      else if (y < 0.8) step = { put_object: [p, key, r() < 0.5 ? 'map' : 'list'] };
      else step = { delete: [p, key] };
    } else {
      const len = h.length(resolve(h, p));
      const y = r();
      if (y < 0.45 || len === 0) step = { insert: [p, Math.floor(r() * (len + 1)), randomScalar(r)] };
      else if (y < 0.6) step = { insert_object: [p, Math.floor(r() * (len + 1)), 'map'] };
      else if (y < 0.8) step = { put: [p, Math.floor(r() * len), randomScalar(r)] };
      else step = { delete: [p, Math.floor(r() * len)] };
    }
    if (step.actor) {
      if (step.actor === h.getActorId()) continue;
      steps.push({ commit: { time: 0 } });
      h.commit(null, 0);
    }
    try {
      h = oracleStep(h, step);
      steps.push(step);
    } catch (e) {
      // an edit the oracle refuses (e.g. an index past the end) is left out of the script
    }
  }
  steps.push({ commit: { time: 0 } });
  h.commit(null, 0);
  return { steps, h };
}

function checkFileInOracle(name, file, expectHeads) {
  let doc;
  try {
    doc = A.load(fs.readFileSync(file));
  } catch (e) {
    fail(name, 'the oracle could not load our file: ' + e.message);
    return null;
  }
  const theirs = typedDump(doc);
  const mine = ourDump(file);
  if (!same(theirs, mine)) fail(name, `dumps differ\n  oracle: ${JSON.stringify(theirs)}\n  ours:   ${JSON.stringify(mine)}`);
  if (expectHeads && !same(theirs.heads, expectHeads)) fail(name, `heads ${theirs.heads} != expected ${expectHeads}`);
  return doc;
}

function oursInOracle() {
  const fixed = [
    [{ actor: ACTORS[0] }, { put: [[], 'k', ['int', 1]] }, { put: [[], 's', ['str', 'hi']] }, { commit: { time: 0 } },
      { put: [[], 'k', ['int', 2]] }, { commit: { time: 0 } }],
    [{ actor: ACTORS[1] }, { put_object: [[], 'wb', 'map'] }, { put_object: [['wb'], 'sheets', 'list'] },
      { insert_object: [['wb', 'sheets'], 0, 'map'] }, { put: [['wb', 'sheets', 0], 'name', ['str', 'Sheet1']] },
      { put_object: [['wb', 'sheets', 0], 'cells', 'map'] }, { put_object: [['wb', 'sheets', 0, 'cells'], '0,0', 'map'] },
      { put: [['wb', 'sheets', 0, 'cells', '0,0'], 'raw', ['str', '=1+2']] }, { commit: { time: 1700000000, message: 'edit' } },
      { insert_object: [['wb', 'sheets'], 0, 'map'] }, { delete: [['wb', 'sheets'], 1] }, { commit: { time: -5 } }],
    [{ actor: ACTORS[2] }, ...[['null', null], ['boolean', true], ['int', -7], ['uint', 7], ['f64', 2.5], ['str', 'é'],
      ['bytes', 'ff'], ['counter', 3], ['timestamp', 1234]].map(([t, v]) => ({ put: [[], t, [t, v]] })), { commit: { time: 0 } }],
    // same edits by two actors in turn: other actors in changes, deps on own earlier change
    [{ actor: ACTORS[0] }, { put_object: [[], 'l', 'list'] }, { insert: [['l'], 0, ['int', 1]] }, { commit: { time: 0 } },
      { actor: ACTORS[1] }, { insert: [['l'], 0, ['int', 2]] }, { put: [['l'], 1, ['int', 3]] }, { commit: { time: 0 } },
      { actor: ACTORS[0] }, { delete: [['l'], 0] }, { put: [[], 'l', ['str', 'replaced']] }, { commit: { time: 0 } }],
    // a large change: columns above the deflate threshold
    [{ actor: ACTORS[3] }, { put_object: [[], 'cells', 'map'] },
      ...Array.from({ length: 400 }, (_, i) => ({ put: [['cells'], `${i % 20},${Math.floor(i / 20)}`, ['str', `v${i * 7}`]] })),
      { commit: { time: 0 } }],
  ];
  const r = rng(Number(process.env.CRDT_PEER_SEED || 42));
  const scripts = fixed.slice();
  for (let i = 0; i < 30; i++) {
    const h = A.getBackend(A.init({ actor: ACTORS[i % ACTORS.length] }));
    scripts.push([{ actor: ACTORS[i % ACTORS.length] }, ...randomSteps(h, r, 60, ACTORS).steps]);
  }
  scripts.forEach((script, i) => {
    const name = `ours-in-oracle #${i}`;
    let file;
    try {
      file = ourApply('-', script, `s${i}`);
    } catch (e) {
      fail(name, 'plenko-dev failed: ' + e.stderr);
      return;
    }
    const direct = oracleRun(A.getBackend(A.init({ actor: ACTORS[0] })), script);
    const doc = checkFileInOracle(name, file, direct.getHeads());
    if (!doc) return;
    // Same heads means byte-identical change chunks; check the chunks too for a clear message.
    const a = A.getAllChanges(doc).map((c) => Buffer.from(c).toString('hex')).sort();
    const b = A.getAllChanges(handleDoc(direct)).map((c) => Buffer.from(c).toString('hex')).sort();
    if (!same(a, b)) fail(name, 'change chunks differ from the oracle\'s');
    const mineBytes = fs.readFileSync(file);
    const theirBytes = Buffer.from(direct.save());
    if (mineBytes.length < 200 && !mineBytes.equals(theirBytes) && !script.some((s) => s.actor && s !== script[0]))
      fail(name, `document bytes differ\n  oracle: ${theirBytes.toString('hex')}\n  ours:   ${mineBytes.toString('hex')}`);
  });
}

function oracleInOurs() {
  const docs = [];
  const actor = ACTORS[1];
  // every scalar type, nested objects, text, conflicts and merges through the public API
  let d = A.init({ actor });
  d = A.change(d, { time: 0 }, (x) => {
    x.str = new A.ImmutableString('plain');
    x.text = 'a text object ✓';
    x.int = 42; x.neg = -3; x.float = 1.5; x.yes = true; x.nothing = null;
    x.uint = new A.Uint(7); x.f64 = new A.Float64(3);
    x.counter = new A.Counter(10);
    x.when = new Date(1700000000123);
    x.bytes = new Uint8Array([1, 2, 255]);
    x.list = [1, 'two', { three: [3] }];
    x.nested = { a: { b: { c: {} } } };
  });
  d = A.change(d, { time: 1 }, (x) => { x.counter.increment(5); A.splice(x, ['text'], 2, 4, 'TEXT'); x.list.deleteAt(1); });
  docs.push(['all types', A.save(d)]);
  let b = A.clone(d, { actor: ACTORS[2] });
  let c = A.clone(d, { actor: ACTORS[3] });
  b = A.change(b, { time: 0 }, (x) => { x.int = 1; x.list.insertAt(0, 'b0'); x.list[1] = 'set by b'; delete x.nested; x.counter.increment(1); });
  c = A.change(c, { time: 0 }, (x) => { x.int = 2; x.list.insertAt(0, 'c0'); x.list.deleteAt(1); x.nested.a.z = 'c'; x.counter.increment(2); });
  const m = A.merge(A.clone(b), c);
  docs.push(['concurrent edits merged', A.save(m)]);
  docs.push(['merged then saved incrementally', Buffer.concat([Buffer.from(A.save(b)), Buffer.from(A.saveIncremental(A.merge(A.clone(b), c)))])]);
  // change chunks only, in order and reversed (the queue); large changes are compressed
  let big = A.init({ actor: ACTORS[0] });
  for (let i = 0; i < 5; i++)
    big = A.change(big, { time: i }, (x) => { x['k' + i] = new A.ImmutableString('v'.repeat(100 * i) + i); x.t = 'text ' + i; });
  const changes = A.getAllChanges(big);
  docs.push(['change chunks', Buffer.concat(changes.map((x) => Buffer.from(x)))]);
  docs.push(['change chunks reversed', Buffer.concat(changes.slice().reverse().map((x) => Buffer.from(x)))]);
  const h = A.getBackend(big);
  docs.push(['uncompressed document', h.saveNoCompress()]);
  // randomized multi-actor histories with merges
  const r = rng(Number(process.env.CRDT_PEER_SEED || 7));
  for (let i = 0; i < 15; i++) {
    let hs = ACTORS.slice(0, 3).map((a) => A.getBackend(A.init({ actor: a })));
    for (let round = 0; round < 4; round++) {
      hs = hs.map((x) => randomSteps(x, r, 25, null).h);
      const k = Math.floor(r() * 3), j = (k + 1) % 3;
      hs[k].merge(hs[j]);
    }
    hs[0].merge(hs[1]); hs[0].merge(hs[2]);
    docs.push([`random history #${i}`, hs[0].save()]);
  }
  docs.forEach(([name, bytes], i) => {
    const file = path.join(work, `o${i}.automerge`);
    fs.writeFileSync(file, bytes);
    let mine;
    try {
      mine = ourDump(file);
    } catch (e) {
      fail(`oracle-in-ours ${name}`, 'plenko-dev failed: ' + e.stderr);
      return;
    }
    const theirs = typedDump(A.load(bytes));
    if (!same(theirs, mine)) fail(`oracle-in-ours ${name}`, `dumps differ\n  oracle: ${JSON.stringify(theirs)}\n  ours:   ${JSON.stringify(mine)}`);
  });
}

function merges() {
  const r = rng(Number(process.env.CRDT_PEER_SEED || 99));
  for (let i = 0; i < 12; i++) {
    const name = `merge #${i}`;
    // a common base, then rounds of concurrent edits by two actors and merges both ways
    const base = randomSteps(A.getBackend(A.init({ actor: ACTORS[0] })), r, 30, null);
    let ourA = ourApply('-', [{ actor: ACTORS[0] }, ...base.steps], `m${i}base`);
    let ourB = ourA;
    let ha = base.h.fork(ACTORS[1]), hb = base.h.fork(ACTORS[2]);
    for (let round = 0; round < 3; round++) {
      const ea = randomSteps(ha, r, 20, null), eb = randomSteps(hb, r, 20, null);
      ha = ea.h; hb = eb.h;
      try {
        ourA = ourApply(ourA, [{ actor: ACTORS[1] }, ...ea.steps], `m${i}a${round}`);
        ourB = ourApply(ourB, [{ actor: ACTORS[2] }, ...eb.steps], `m${i}b${round}`);
        const merged = path.join(work, `m${i}r${round}.automerge`);
        ours('merge', ourA, ourB, merged);
        ha.merge(hb);
        const doc = checkFileInOracle(`${name} round ${round}`, merged, ha.getHeads());
        if (!doc) return;
        // B catches up too, so the next round starts from shared history on both sides
        const mergedB = path.join(work, `m${i}rb${round}.automerge`);
        ours('merge', ourB, ourA, mergedB);
        hb.merge(ha);
        checkFileInOracle(`${name} round ${round} (other side)`, mergedB, hb.getHeads());
        ourA = merged; ourB = mergedB;
      } catch (e) {
        fail(name, 'plenko-dev failed: ' + (e.stderr || e.message));
        return;
      }
    }
  }
}

// What differs between two sets of heads, read from the reference's views object by object: for a
// map each key whose winning value (op id and value) differs, for a list or text whether the
// sequence of winning values differs. Objects the reference can read at both heads are compared.
function referenceDiff(h, before, after) {
  const objects = new Map();
  const visit = (obj, heads) => {
    if (objects.has(obj + '@' + heads)) return;
    objects.set(obj + '@' + heads, true);
    if (!objects.has(obj)) objects.set(obj, h.objInfo(obj, heads).type);
    const t = h.objInfo(obj, heads).type;
    if (t === 'text') return;
    const keys = t === 'map' ? h.keys(obj, heads) : [...Array(h.length(obj, heads)).keys()];
    for (const k of keys) {
      const v = h.getWithType(obj, k, heads);
      if (v && ['map', 'list', 'text'].includes(v[0])) visit(v[1], heads);
    }
  };
  visit('_root', before);
  visit('_root', after);
  const exists = (obj, heads) => { try { h.objInfo(obj, heads); return true; } catch (e) { return false; } };
  const winner = (obj, k, heads) => { const all = h.getAll(obj, k, heads); return all.length ? all[all.length - 1] : null; };
  const key = (v) => JSON.stringify(v, (k, x) => typeof x === 'bigint' ? x.toString() : x instanceof Uint8Array ? Buffer.from(x).toString('hex') : x);
  const out = new Set();
  const compared = new Set();
  for (const [obj, type] of objects) {
    if (obj.includes('@[') || typeof type !== 'string') continue;
    // The reference reads an object only at heads where it is reachable; one made or dropped in
    // between shows as the key that holds it.
    if (!exists(obj, before) || !exists(obj, after)) continue;
    compared.add(obj);
    const sides = [before, after];
    if (type === 'map') {
      const keys = new Set(sides.flatMap((hd) => hd ? h.keys(obj, hd) : []));
      for (const k of keys) {
        const [a, b] = sides.map((hd) => hd ? key(winner(obj, k, hd)) : 'null');
        if (a !== b) out.add(obj + '/' + JSON.stringify(k));
      }
    } else {
      const [a, b] = sides.map((hd) => hd ? key([...Array(h.length(obj, hd)).keys()].map((i) => winner(obj, i, hd))) : '[]');
      if (a !== b) out.add(obj);
    }
  }
  return { out, reachable: compared };
}
function ourDiff(entries, reachable) {
  const out = new Set();
  for (const e of entries) {
    if (!reachable.has(e.obj)) continue;
    if (e.keys === null) out.add(e.obj);
    else for (const k of e.keys) out.add(e.obj + '/' + JSON.stringify(k));
  }
  return out;
}
// Views at earlier heads and diffs between them, on histories of concurrent edits and merges.
function history() {
  const r = rng(Number(process.env.CRDT_PEER_SEED || 1234));
  for (let i = 0; i < 10; i++) {
    const name = `history #${i}`;
    let hs = ACTORS.slice(0, 3).map((a) => A.getBackend(A.init({ actor: a })));
    const snapshots = [[]];
    for (let round = 0; round < 4; round++) {
      hs = hs.map((x) => {
        const e = randomSteps(x, r, 20, null);
        snapshots.push(e.h.getHeads());
        return e.h;
      });
      const k = Math.floor(r() * 3), j = (k + 1) % 3;
      hs[k].merge(hs[j]);
      snapshots.push(hs[k].getHeads());
    }
    hs[0].merge(hs[1]); hs[0].merge(hs[2]);
    snapshots.push(hs[0].getHeads());
    const h = hs[0];
    const file = path.join(work, `h${i}.automerge`);
    fs.writeFileSync(file, h.save());
    for (let s = 1; s < snapshots.length; s++) {
      const at = snapshots[s];
      const mine = JSON.parse(ours('dump', file, at.join(',')));
      const theirs = typedDumpAt(h, at);
      if (!same(theirs, mine)) fail(`${name} view #${s}`, `dumps differ\n  oracle: ${JSON.stringify(theirs)}\n  ours:   ${JSON.stringify(mine)}`);
      const before = snapshots[Math.floor(r() * s)];
      for (const [a, b] of [[before, at], [at, before]]) {
        const entries = JSON.parse(ours('diff', file, a.join(','), b.join(',')));
        const { out: theirs, reachable } = referenceDiff(h, a, b);
        const mine = ourDiff(entries, reachable);
        if (!same([...theirs].sort(), [...mine].sort()))
          fail(`${name} diff #${s}`, `places differ\n  oracle: ${[...theirs].sort().join(' ')}\n  ours:   ${[...mine].sort().join(' ')}`);
      }
    }
  }
}

try {
  if (mode === 'ours-in-oracle') oursInOracle();
  else if (mode === 'history') history();
  else if (mode === 'oracle-in-ours') oracleInOurs();
  else if (mode === 'merge') merges();
  else fail('usage', 'node crdt_peer.cjs PLENKO_DEV ours-in-oracle|oracle-in-ours|merge|history');
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures) process.exit(1);
console.log('ok');
