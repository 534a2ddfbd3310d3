// Prints a saved workbook as the reference Automerge library reads it: sheet names, cells as
// "raw" or "raw|fmt", and the document settings, as one line of JSON.
// usage: node workbook_dump.js FILE
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');

const doc = A.load(new Uint8Array(fs.readFileSync(process.argv[2])));
const text = (v) => (v === undefined || v === null ? v : v.toString());
const wb = doc.wb || {};
const sheets = (wb.sheets || []).map((sheet) => {
  const cells = {};
  for (const [key, entry] of Object.entries(sheet.cells || {})) {
    if (!entry) continue;
    const raw = text(entry.raw) || '';
    const fmt = text(entry.fmt);
    if (raw === '' && (fmt === undefined || fmt === 'general')) continue;
    cells[key] = fmt === undefined || fmt === 'general' ? raw : raw + '|' + fmt;
  }
  return { name: text(sheet.name), cells };
});
const settings = {};
for (const [k, v] of Object.entries(wb.settings || {})) settings[k] = text(v);
console.log(JSON.stringify({ sheets, settings }));
