// SheetJS (npm xlsx) side of the interchange benchmark.
// node interchange_peers.js read FILE RUNS   -> {"median_ms", "cells", "max_rss_kb"}
// node interchange_peers.js write FILE RUNS  -> the same for writing a 4096 x 16 sheet to FILE
'use strict';
const XLSX = require('xlsx');
const [mode, file, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const times = [];
let cells = 0;
let rows = null;
if (mode === 'write') {
  rows = [];
  for (let r = 0; r < 4096; ++r) {
    const row = [];
    for (let c = 0; c < 16; ++c) row.push(c % 4 === 3 ? 'text ' + r + '-' + c : r * 16 + c + 0.25);
    rows.push(row);
  }
}
for (let i = 0; i < runs; ++i) {
  const t0 = process.hrtime.bigint();
  if (mode === 'read') {
    const wb = XLSX.readFile(file);
    cells = 0;
    for (const name of wb.SheetNames) {
      const ws = wb.Sheets[name];
      for (const key of Object.keys(ws)) if (key[0] !== '!') ++cells;
    }
  } else {
    const wb = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), 'Data');
    XLSX.writeFile(wb, file);
    cells = rows.length * 16;
  }
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ median_ms: times[Math.floor(times.length / 2)], cells,
                             max_rss_kb: process.resourceUsage().maxRSS }));
