// Prints the sheets of a saved workbook as the reference Automerge library reads it:
// one line of JSON, [{"name": ..., "cells": {"col,row": raw, ...}}, ...].
// usage: node workbook_cells.js FILE
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');

const doc = A.load(new Uint8Array(fs.readFileSync(process.argv[2])));
const text = (v) => (v === undefined || v === null ? v : v.toString());
const sheets = (doc.wb && doc.wb.sheets) || [];
const out = sheets.map((sheet) => {
  const cells = {};
  for (const [key, entry] of Object.entries(sheet.cells || {})) {
    if (entry && entry.raw !== undefined) cells[key] = text(entry.raw);
  }
  return { name: text(sheet.name), cells };
});
console.log(JSON.stringify(out));
