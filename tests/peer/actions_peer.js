// Documents written by `plenko-dev apply` against the reference Automerge library: every action
// kind is dispatched, the saved file loads there with the workbook schema's kinds at every path
// and the expected content, and a document edited there takes further actions here.
// usage: node actions_peer.js PLENKO_DEV
'use strict';
const A = require('@automerge/automerge');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const dev = process.argv[2];
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plenko-actions-peer-'));
let failures = 0;

function check(name, f) {
  try {
    f();
    console.log('ok   ' + name);
  } catch (e) {
    failures++;
    console.log('FAIL ' + name + '\n' + (e.stack || e.message));
  }
}

// Runs the actions on IN ("-" or a document of the reference library); returns the printed lines
// and the saved document loaded in the reference library.
function apply(name, actions, from) {
  let input = '-';
  if (from) {
    input = path.join(dir, name + '-in.automerge');
    fs.writeFileSync(input, A.save(from));
  }
  const jsonl = path.join(dir, name + '.jsonl');
  const out = path.join(dir, name + '.automerge');
  fs.writeFileSync(jsonl, actions.map((a) => (typeof a === 'string' ? a : JSON.stringify(a))).join('\n') + '\n');
  const lines = execFileSync(dev, ['apply', input, out, jsonl], { encoding: 'utf8' }).trimEnd().split('\n');
  return { lines, doc: A.load(fs.readFileSync(out)) };
}

const id = (n) => '00000000-0000-4000-8000-' + String(n).padStart(12, '0');
const [S1, S2, S3, S4, CH, CM, RP, IMP] = [1, 2, 3, 4, 5, 6, 7, 8].map(id);

// The schema's kinds: a path pattern ('*' any key or index) to the kind the reference library reports.
const SCHEMA = [
  [['wb'], 'map'],
  [['wb', 'sheets'], 'list'],
  [['wb', 'active'], ['int', 'uint']],
  [['wb', 'settings'], 'map'],
  [['wb', 'settings', '*'], 'str'],
  [['wb', 'sheets', '*'], 'map'],
  [['wb', 'sheets', '*', 'resource_id'], 'str'],
  [['wb', 'sheets', '*', 'name'], 'str'],
  [['wb', 'sheets', '*', 'color'], 'int'],
  [['wb', 'sheets', '*', 'cells'], 'map'],
  [['wb', 'sheets', '*', 'cells', '*'], 'map'],
  [['wb', 'sheets', '*', 'cells', '*', 'raw'], 'str'],
  [['wb', 'sheets', '*', 'cells', '*', 'fmt'], 'str'],
  [['wb', 'sheets', '*', 'charts'], 'map'],
  [['wb', 'sheets', '*', 'charts', '*'], 'map'],
  [['wb', 'sheets', '*', 'charts', '*', 'title'], 'str'],
  [['wb', 'sheets', '*', 'charts', '*', 'kind'], 'str'],
  [['wb', 'sheets', '*', 'charts', '*', '*'], 'int'],
  [['wb', 'sheets', '*', 'comments'], 'map'],
  [['wb', 'sheets', '*', 'comments', '*'], 'map'],
  [['wb', 'sheets', '*', 'comments', '*', 'author'], 'str'],
  [['wb', 'sheets', '*', 'comments', '*', 'body'], 'str'],
  [['wb', 'sheets', '*', 'comments', '*', 'resolved'], 'boolean'],
  [['wb', 'sheets', '*', 'comments', '*', '*'], 'int'],
  [['wb', 'sheets', '*', 'comment_replies'], 'map'],
  [['wb', 'sheets', '*', 'comment_replies', '*'], 'map'],
  [['wb', 'sheets', '*', 'comment_replies', '*', '*'], 'str'],
];

function expectedKind(pathParts) {
  for (const [pattern, kind] of SCHEMA) {
    if (pattern.length !== pathParts.length) continue;
    if (pattern.every((p, i) => p === '*' || p === String(pathParts[i]))) return kind;
  }
  return null;
}

// Every value of the document sits at a path the schema names, with that kind and no conflict.
function checkSchema(doc) {
  const be = A.getBackend(doc);
  function walk(obj, at, isList) {
    const keys = isList ? [...Array(be.length(obj)).keys()] : be.keys(obj);
    for (const k of keys) {
      const all = be.getAll(obj, k);
      const where = [...at, k];
      assert.equal(all.length, 1, 'conflict at ' + where.join('.'));
      const [kind, value] = all[0];
      const want = expectedKind(where);
      assert.ok(want !== null, 'no schema entry for ' + where.join('.'));
      assert.ok([].concat(want).includes(kind), `${where.join('.')} is ${kind}, expected ${want}`);
      if (kind === 'map' || kind === 'list') walk(value, where, kind === 'list');
    }
  }
  walk('_root', [], false);
}

const text = (v) => (A.isImmutableString(v) ? v.toString() : v);
function plain(v) {
  if (Array.isArray(v)) return v.map(plain);
  if (v && typeof v === 'object' && !A.isImmutableString(v)) {
    const out = {};
    for (const k of Object.keys(v)) out[k] = plain(v[k]);
    return out;
  }
  return text(v);
}

const ACTIONS = [
  { AddSheet: { name: 'Budget', new_sheet_id: S1 } },
  { InsertSheet: { at: 0, before_sheet_id: S1, after_sheet_id: null, name: ' Front ', new_sheet_id: S2 } },
  { SetCell: { sheet: 1, sheet_id: S1, col: 0, row: 0, raw: '12.5', fmt: 'currency:EUR' } },
  { SetCell: { sheet: 1, sheet_id: S1, col: 0, row: 1, raw: '=A1*2', fmt: null } },
  { SetCells: { sheet: 1, sheet_id: S1, cells: [
    { col: 1, row: 0, raw: 'Jan', fmt: null },
    { col: 1, row: 1, raw: '=SUM(A1:A2)', fmt: 'percent' },
    { col: 2, row: 2, raw: '', fmt: 'date:US' },
  ] } },
  { SetFormat: { sheet: 1, sheet_id: S1, col: 0, row: 1, fmt: 'number' } },
  { SetFormats: { sheet: 1, sheet_id: S1, cells: [{ col: 1, row: 0, fmt: 'time:H12' }] } },
  { PutChart: { sheet: 1, sheet_id: S1, chart_id: CH, title: 'Sales', kind: 'line', c0: 0, r0: 0, c1: 1, r1: 1 } },
  { PutComment: { sheet: 1, sheet_id: S1, comment_id: CM, c0: 0, r0: 1, c1: 1, r1: 1, author: 'Ann', body: 'Check' } },
  { ReplyComment: { sheet: 1, sheet_id: S1, comment_id: CM, reply_id: RP, author: 'Bo', body: 'Done' } },
  { EditComment: { sheet: 1, sheet_id: S1, comment_id: CM, body: 'Checked' } },
  { SetCommentResolved: { sheet: 1, sheet_id: S1, comment_id: CM, resolved: true } },
  { InsertRow: { sheet: 1, sheet_id: S1, at: 1 } },
  { InsertColumn: { sheet: 1, sheet_id: S1, at: 0 } },
  { DeleteColumn: { sheet: 1, sheet_id: S1, at: 0 } },
  { DeleteRow: { sheet: 1, sheet_id: S1, at: 3 } },
  { SetSheetColor: { idx: 1, sheet_id: S1, color: 4 } },
  { RenameSheet: { idx: 1, sheet_id: S1, name: 'Plan' } },
  { DuplicateSheet: { idx: 1, sheet_id: S1, new_sheet_id: S3 } },
  { MoveSheet: { from: 0, sheet_id: S2, to: 2, before_sheet_id: null, after_sheet_id: S3 } },
  { SetDocSettings: { currency: 'GBP', date_format: 'Long', time_format: null } },
  { ImportSheets: { sheets: [{ name: 'Imported', sheet_id: IMP, cells: [{ col: 3, row: 4, raw: 'in', fmt: 'number' }] }] } },
  { AddSheet: { name: 'Gone', new_sheet_id: S4 } },
  { DeleteSheet: { idx: 4, sheet_id: S4 } },
  { DeleteChart: { sheet: 0, sheet_id: S3, chart_id: CH } },
  { DeleteComment: { sheet: 0, sheet_id: S3, comment_id: CM } },
  // Refusals and errors change nothing.
  { DeleteRow: { sheet: 0, sheet_id: S1, at: 1048576 } },
  { EditComment: { sheet: 0, sheet_id: S3, comment_id: CM, body: 'x' } },
  '{"AddSheet":{"name":"N"}}',
];

check('every action kind: a document the reference library reads with the schema', () => {
  const { lines, doc } = apply('all', ACTIONS);
  assert.deepEqual(lines, [
    ...Array(26).fill('ok'),
    'refused: row is outside the workbook grid',
    'refused: comment thread no longer exists',
    'error: could not decode a plenko.action payload: missing field `new_sheet_id`',
  ]);
  checkSchema(doc);
  const wb = plain(A.toJS(doc)).wb;
  assert.deepEqual(wb.settings, { currency: 'GBP', date_format: 'Long' });
  assert.deepEqual(wb.sheets.map((s) => [s.name, s.resource_id]),
    [['Plan', S1], ['Plan copy', S3], [' Front ', S2], ['Imported', IMP]]);
  const plan = wb.sheets[0];
  assert.equal(plan.color, 4);
  assert.deepEqual(plan.cells, {
    '0,0': { raw: '12.5', fmt: 'currency:EUR' },
    '1,0': { raw: 'Jan', fmt: 'time:H12' },
    '0,2': { raw: '=A1*2', fmt: 'number' },
    '1,2': { raw: '=SUM(A1:A3)', fmt: 'percent' },
  });
  assert.deepEqual(plan.charts, { [CH]: { title: 'Sales', kind: 'line', c0: 0, r0: 0, c1: 1, r1: 2 } });
  assert.deepEqual(plan.comments, {
    [CM]: { author: 'Ann', body: 'Checked', resolved: true, c0: 0, r0: 2, c1: 1, r1: 2 },
  });
  assert.deepEqual(plan.comment_replies, { [RP]: { parent_id: CM, author: 'Bo', body: 'Done' } });
  assert.deepEqual(wb.sheets[1].cells, plan.cells);
  assert.deepEqual(wb.sheets[1].charts, {});
  assert.deepEqual(wb.sheets[1].comments, {});
  assert.deepEqual(wb.sheets[3].cells, { '3,4': { raw: 'in', fmt: 'number' } });
});

check('a document edited in the reference library takes further actions', () => {
  const first = apply('first', ACTIONS.slice(0, 4)).doc;
  const edited = A.change(A.clone(first, { actor: 'ab'.repeat(16) }), (x) => {
    x.wb.sheets[1].cells['0,0'].raw = new A.ImmutableString('7');
    x.wb.sheets[1].cells['5,5'] = { raw: new A.ImmutableString('=A1+A2') };
  });
  const { lines, doc } = apply('second', [
    { InsertRow: { sheet: 1, sheet_id: S1, at: 0 } },
    { SetCell: { sheet: 0, sheet_id: S2, col: 0, row: 0, raw: 'front', fmt: null } },
  ], edited);
  assert.deepEqual(lines, ['ok', 'ok']);
  checkSchema(doc);
  const wb = plain(A.toJS(doc)).wb;
  assert.deepEqual(wb.sheets[1].cells, {
    '0,1': { raw: '7', fmt: 'currency:EUR' },
    '0,2': { raw: '=A2*2' },
    '5,6': { raw: '=A2+A3' },
  });
  assert.deepEqual(wb.sheets[0].cells, { '0,0': { raw: 'front' } });
});

fs.rmSync(dir, { recursive: true, force: true });
process.exit(failures ? 1 : 0);
