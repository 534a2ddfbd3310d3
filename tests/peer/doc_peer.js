// The workbook schema against the reference Automerge library, both ways:
//  1. documents made by the reference library, odd ones included, read by `plenko-dev sheets`
//     exactly as the workbook reader should read them;
//  2. documents written by our workbook writers (`plenko-dev sheets-edit`) load in the reference
//     library with the expected kinds at every path.
// usage: node doc_peer.js PLENKO_DEV
'use strict';
const A = require('@automerge/automerge');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const dev = process.argv[2];
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plenko-doc-peer-'));
const IS = (s) => new A.ImmutableString(s);
let failures = 0;

function check(name, f) {
  try {
    f();
    console.log('ok   ' + name);
  } catch (e) {
    failures++;
    console.log('FAIL ' + name + '\n' + e.message);
  }
}

function sheetsOf(doc, name) {
  const file = path.join(dir, name + '.automerge');
  fs.writeFileSync(file, A.save(doc));
  return JSON.parse(execFileSync(dev, ['sheets', file], { encoding: 'utf8' }));
}

function edit(name, ops, from) {
  const file = path.join(dir, name + '.automerge');
  const args = ['sheets-edit', file];
  if (from) {
    const src = path.join(dir, name + '-from.automerge');
    fs.writeFileSync(src, A.save(from));
    args.push(src);
  }
  execFileSync(dev, args, { input: ops.map((o) => JSON.stringify(o)).join('\n') + '\n' });
  return A.load(fs.readFileSync(file));
}

const actor = (hex) => hex.repeat(16);
const noSettings = { currency: null, date_format: null, time_format: null };
const emptyView = (name = '') => ({ name, raw: {}, formats: {} });
const sheet = (name, identity, extra = {}) =>
  Object.assign({ name, identity, color: null, view: emptyView(), charts: [], comments: [] }, extra);

// ---- 1. made by the reference library, read here ----

check('reference workbook with odd cells, numbers, charts and comments', () => {
  let d = A.init({ actor: actor('aa') });
  d = A.change(d, (x) => {
    x.wb = { sheets: [], settings: {} };
    x.wb.sheets.push({ resource_id: IS('id-1'), name: IS('Budget'), cells: {}, charts: {}, comments: {},
                       comment_replies: {} });
    x.wb.sheets.push({ name: 'a text object is not a name', cells: {} });
    x.wb.sheets.push({ name: IS(''), resource_id: IS(''), cells: [] });
  });
  d = A.change(d, (x) => {
    x.wb.active = 1.9;
    x.wb.settings.currency = IS('eur');
    x.wb.settings.date_format = IS('iso');
    x.wb.settings.time_format = IS('H12');
    const s = x.wb.sheets[0];
    s.color = new A.Uint(4294967298);
    x.wb.sheets[1].color = new A.Float64(3.9);
    x.wb.sheets[2].color = IS('2');
    const c = s.cells;
    c['0,0'] = { raw: IS('=1+2') };
    c['1,2'] = { raw: IS('x'), fmt: IS('percent') };
    c['01,2'] = { raw: IS('zero'), fmt: IS('number') };
    c['+1,3'] = { raw: IS('plus') };
    for (const bad of ['a,1', '1', '1,2,3', '-1,2', '4294967296,0']) c[bad] = { raw: IS(bad) };
    c['4294967295,4294967295'] = { raw: IS('far') };
    c['2,0'] = { raw: 5 };
    c['3,0'] = { raw: 'a text object' };
    c['4,0'] = { fmt: IS('currency') };
    c['5,0'] = { raw: IS('   '), fmt: IS('general') };
    c['6,0'] = { raw: IS(''), fmt: IS('date:US') };
    c['7,0'] = IS('not a map');

    const ch = s.charts;
    ch.b = { title: IS('B'), kind: IS('column'), c0: 0, r0: 1 };
    ch.b.c1 = new A.Float64(2.7);
    ch.b.r1 = new A.Uint(3);
    ch.a = { title: IS('A'), kind: IS('Line'), c0: 0, r0: 0, c1: 0, r1: 0 };
    ch.c = { title: IS('C'), kind: IS('line'), c0: -1, r0: 0, c1: 0, r1: 0 };
    ch.d = { title: IS('D'), kind: IS('line'), c0: 4294967296, r0: 0, c1: 0, r1: 0 };
    ch.e = { title: IS('E'), kind: IS('line'), c0: 4294967295, r0: 0, c1: 0 };
    ch.e.r1 = new A.Counter(4);
    ch.f = { title: 'text object title', kind: IS('line'), c0: 0, r0: 0, c1: 0, r1: 0 };

    const cm = s.comments;
    cm.k = { author: IS('ann'), body: IS('check'), resolved: 1, c0: 1, r0: 2, c1: 3, r1: 4,
             replies: { r2: { author: IS('old'), body: IS('form') }, r3: { author: IS('no body') } } };
    cm.j = { author: IS('bob'), body: IS('done'), resolved: true, c0: 0, r0: 0, c1: 0, r1: 0 };
    cm.i = { author: IS('cy'), body: IS('no corners'), resolved: true };
    const rp = s.comment_replies;
    rp.r1 = { parent_id: IS('k'), author: IS('new'), body: IS('form') };
    rp.r2 = { parent_id: IS('k'), author: IS('rewritten'), body: IS('copy') };
    rp.r0 = { parent_id: IS('j'), author: IS('z'), body: IS('first') };
    rp.r9 = { parent_id: IS('gone'), author: IS('w'), body: IS('orphan') };
    rp.r8 = { parent_id: IS('i'), author: IS('w'), body: IS('skipped parent') };
  });
  const second = A.getObjectId(d.wb.sheets[1]);
  assert.deepEqual(sheetsOf(d, 'reference'), {
    active: 1,
    settings: { currency: 'EUR', date_format: null, time_format: 'H12' },
    sheets: [
      sheet('Budget', 'id-1', {
        color: 2,
        view: {
          name: 'Budget',
          raw: { '0,0': '=1+2', '1,2': 'x', '1,3': 'plus', '5,0': '   ', '4294967295,4294967295': 'far' },
          formats: { '1,2': 'percent', '4,0': 'currency:EUR', '6,0': 'date:US' },
        },
        charts: [
          { id: 'b', title: 'B', kind: 'column', c0: 0, r0: 1, c1: 2, r1: 3 },
          { id: 'e', title: 'E', kind: 'line', c0: 4294967295, r0: 0, c1: 0, r1: 4 },
        ],
        comments: [
          { id: 'j', author: 'bob', body: 'done', resolved: true, c0: 0, r0: 0, c1: 0, r1: 0,
            replies: [{ id: 'r0', author: 'z', body: 'first' }] },
          { id: 'k', author: 'ann', body: 'check', resolved: false, c0: 1, r0: 2, c1: 3, r1: 4,
            replies: [{ id: 'r1', author: 'new', body: 'form' }, { id: 'r2', author: 'old', body: 'form' }] },
        ],
      }),
      sheet('Sheet2', second, { color: 3 }),
      sheet('Sheet3', ''),
    ],
  });
});

check('wrong kinds at wb, sheets and elements', () => {
  const cases = [
    [(x) => { x.wb = IS('x'); }, []],
    [(x) => { x.wb = []; }, []],
    [(x) => { x.wb = { sheets: {} }; }, []],
    [(x) => { x.wb = { sheets: IS('s'), active: 3 }; }, []],
  ];
  cases.forEach(([make, want], i) => {
    const d = A.change(A.init(), make);
    assert.deepEqual(sheetsOf(d, 'wrong' + i), { active: 0, settings: noSettings, sheets: want });
  });
  let d = A.change(A.init(), (x) => {
    x.wb = { sheets: [IS('not a sheet'), [], {}] };
    x.wb.active = new A.Uint(7);
  });
  const id = A.getObjectId(d.wb.sheets[2]);
  assert.deepEqual(sheetsOf(d, 'elements'), {
    active: 2,
    settings: noSettings,
    sheets: [sheet('Sheet1', null), sheet('Sheet2', null), sheet('Sheet3', id)],
  });
  d = A.change(A.init(), (x) => {
    x.wb = { sheets: [{ name: IS('A') }, { name: IS('B') }], active: IS('1') };
  });
  assert.equal(sheetsOf(d, 'active-text').active, 0);
  d = A.change(d, (x) => { x.wb.active = -4; });
  assert.equal(sheetsOf(d, 'active-negative').active, 0);
  d = A.change(d, (x) => { x.wb.active = new Date(1); });
  assert.equal(sheetsOf(d, 'active-timestamp').active, 1);
});

// Two peers that each add the first chart, comment and reply of a sheet.
function concurrentDoc() {
  let base = A.change(A.init({ actor: actor('01') }), (x) => {
    x.wb = { sheets: [{ resource_id: IS('s'), name: IS('S'), cells: {} }] };
  });
  let a = A.clone(base, { actor: actor('0a') });
  let b = A.clone(base, { actor: actor('0b') });
  a = A.change(a, (x) => {
    const s = x.wb.sheets[0];
    s.charts = { b: { title: IS('from a'), kind: IS('line'), c0: 0, r0: 0, c1: 1, r1: 1 },
                 x: { title: IS('x from a'), kind: IS('line'), c0: 0, r0: 0, c1: 1, r1: 1 } };
    s.comments = { ca: { author: IS('a'), body: IS('a'), resolved: false, c0: 0, r0: 0, c1: 0, r1: 0 } };
    s.comment_replies = { ra: { parent_id: IS('cb'), author: IS('a'), body: IS('to b') } };
  });
  b = A.change(b, (x) => {
    const s = x.wb.sheets[0];
    s.charts = { a: { title: IS('from b'), kind: IS('column'), c0: 2, r0: 2, c1: 3, r1: 3 },
                 x: { title: IS('x from b'), kind: IS('column'), c0: 0, r0: 0, c1: 1, r1: 1 } };
    s.comments = { cb: { author: IS('b'), body: IS('b'), resolved: true, c0: 0, r0: 0, c1: 0, r1: 0 } };
    s.comment_replies = { rb: { parent_id: IS('ca'), author: IS('b'), body: IS('to a') } };
  });
  return A.merge(a, b);
}

function childMaps(doc, sheetIndex, key) {
  const be = A.getBackend(doc);
  const wb = be.getWithType('_root', 'wb')[1];
  const sheets = be.getWithType(wb, 'sheets')[1];
  const s = be.getWithType(sheets, sheetIndex)[1];
  return be.getAll(s, key).filter((v) => v[0] === 'map').map((v) => v[1]);
}

check('concurrent charts, comments and replies maps are read together', () => {
  const d = concurrentDoc();
  assert.equal(childMaps(d, 0, 'charts').length, 2);
  const got = sheetsOf(d, 'concurrent').sheets[0];
  assert.deepEqual(got.charts.map((c) => [c.id, c.title]), [['a', 'from b'], ['b', 'from a'], ['x', 'x from a']]);
  assert.deepEqual(got.comments.map((c) => [c.id, c.replies.map((r) => r.id)]), [['ca', ['rb']], ['cb', ['ra']]]);
});

check('writes after a merge go to the first concurrent map, deletes reach all', () => {
  const d = edit('concurrent-edit', [
    ['chart', 0, 'c', 'new', 'line', 0, 0, 1, 1],
    ['delete_chart', 0, 'a'],
    ['delete_chart', 0, 'x'],
    ['edit_comment', 0, 'cb', 'edited'],
    ['comment', 0, 'cc', 'c', 'c', false, 0, 0, 0, 0, [['rc', 'c', 'reply']]],
    ['delete_comment', 0, 'ca'],
  ], concurrentDoc());
  const be = A.getBackend(d);
  const charts = childMaps(d, 0, 'charts');
  assert.equal(charts.length, 2);
  assert.deepEqual(be.keys(charts[0]), ['b', 'c']);
  assert.deepEqual(be.keys(charts[1]), []);
  const comments = childMaps(d, 0, 'comments');
  assert.deepEqual(comments.map((m) => be.keys(m)), [['cc'], ['cb']]);
  assert.deepEqual(be.getWithType(be.getWithType(comments[1], 'cb')[1], 'body'), ['str', 'edited']);
  const replies = childMaps(d, 0, 'comment_replies');
  assert.deepEqual(replies.map((m) => be.keys(m)), [['ra', 'rc'], []]);
});

// ---- 2. written here, read by the reference library ----

check('documents written here have the schema kinds in the reference library', () => {
  const d = edit('written', [
    ['append', 'A', 'id-a'],
    ['append', 'Budget', ''],
    ['append', 'C', 'id-c'],
    ['raw', 1, 0, 0, '=B1*2'],
    ['raw', 1, 1, 0, '21'],
    ['format', 1, 1, 0, 'percent'],
    ['fmt_text', 1, 2, 0, 'currency'],
    ['color', 1, 4294967295],
    ['chart', 1, 'ch', 'Sales', 'column', 0, 0, 1, 5],
    ['comment', 1, 'cm', 'ann', 'note', true, 1, 1, 2, 2, [['r1', 'bob', 'ok']]],
    ['settings', 'GBP', 'Long', null],
    ['duplicate', 1, 'id-copy'],
    ['move', 1, 3],
    ['shift', 'row_insert', 3, 0],
  ]);
  const js = A.toJS(d);
  const str = (v) => (A.isImmutableString(v) ? v.toString() : v);
  assert.deepEqual(js.wb.sheets.map((s) => str(s.name)), ['A', 'Budget copy', 'C', 'Budget']);
  const be = A.getBackend(d);
  const wb = be.getWithType('_root', 'wb')[1];
  assert.deepEqual(be.getWithType(wb, 'settings')[0], 'map');
  const settings = be.getWithType(wb, 'settings')[1];
  assert.deepEqual(be.keys(settings), ['currency', 'date_format']);
  assert.deepEqual(be.getWithType(settings, 'date_format'), ['str', 'Long']);
  const sheets = be.getWithType(wb, 'sheets')[1];
  assert.equal(be.getWithType(wb, 'sheets')[0], 'list');
  const moved = be.getWithType(sheets, 3)[1];
  // Created without an identity: its first map's object-id text, kept through the move.
  assert.match(str(js.wb.sheets[3].resource_id), /^\d+@[0-9a-f]{32}$/);
  assert.notEqual(str(js.wb.sheets[3].resource_id), A.getObjectId(d.wb.sheets[3]));
  assert.equal(str(js.wb.sheets[1].resource_id), 'id-copy');
  for (const [key, kind] of [['resource_id', 'str'], ['name', 'str'], ['color', 'int'], ['cells', 'map'],
                             ['charts', 'map'], ['comments', 'map'], ['comment_replies', 'map']])
    assert.equal(be.getWithType(moved, key)[0], kind, key);
  assert.deepEqual(be.getWithType(moved, 'color'), ['int', 4294967295]);
  const cells = be.getWithType(moved, 'cells')[1];
  assert.deepEqual(be.keys(cells), ['0,0', '1,0', '2,0']);
  const cell = (k) => be.getWithType(cells, k)[1];
  assert.deepEqual(be.getWithType(cell('0,0'), 'raw'), ['str', '=B1*2']);
  assert.deepEqual(be.getWithType(cell('1,0'), 'fmt'), ['str', 'percent']);
  assert.deepEqual(be.getWithType(cell('2,0'), 'fmt'), ['str', 'currency']);
  const chart = be.getWithType(be.getWithType(moved, 'charts')[1], 'ch')[1];
  assert.deepEqual(be.keys(chart), ['c0', 'c1', 'kind', 'r0', 'r1', 'title']);
  assert.deepEqual(be.getWithType(chart, 'kind'), ['str', 'column']);
  assert.deepEqual(be.getWithType(chart, 'r0'), ['int', 1]);
  assert.deepEqual(be.getWithType(chart, 'r1'), ['int', 6]);
  const comment = be.getWithType(be.getWithType(moved, 'comments')[1], 'cm')[1];
  assert.deepEqual(be.getWithType(comment, 'resolved'), ['boolean', true]);
  const reply = be.getWithType(be.getWithType(moved, 'comment_replies')[1], 'r1')[1];
  assert.deepEqual(be.getWithType(reply, 'parent_id'), ['str', 'cm']);
  // And the copy reads back here the same.
  const back = sheetsOf(d, 'written-back');
  assert.deepEqual(back.sheets[1].view, Object.assign({}, back.sheets[3].view, { name: 'Budget copy' }));
  assert.deepEqual(back.sheets[1].charts.map((c) => c.r0), [0]);
  assert.deepEqual(back.sheets[3].charts.map((c) => c.r0), [1]);
  assert.deepEqual(back.settings, { currency: 'GBP', date_format: 'Long', time_format: null });
  assert.equal(back.sheets[3].view.formats['2,0'], 'currency:GBP');
});

check('a sheet created without identity stores its own object id text', () => {
  const d = edit('object-id', [['append', 'Sheet1', '']]);
  const js = A.toJS(d);
  assert.equal(js.wb.sheets[0].resource_id.toString(), A.getObjectId(d.wb.sheets[0]));
});

fs.rmSync(dir, { recursive: true, force: true });
process.exit(failures ? 1 : 0);
