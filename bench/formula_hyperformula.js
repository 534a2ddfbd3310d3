// Builds a sheet in HyperFormula and reports how long the build (parse and full evaluation)
// takes. Input: a JSON file {"rows": [[raw texts...]...], "probes": [[row, col]...], "runs": N}.
// Output: one JSON line {"median_ms", "min_ms", "probes": [displayed values]}.
'use strict';
const fs = require('fs');
const { HyperFormula } = require('hyperformula');

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const times = [];
let hf = null;
for (let i = 0; i < input.runs; ++i) {
  if (hf) hf.destroy();
  const t0 = process.hrtime.bigint();
  hf = HyperFormula.buildFromArray(input.rows, { licenseKey: 'gpl-v3', maxRows: 1048576, maxColumns: 16384 });
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
const probes = input.probes.map(([row, col]) => {
  const v = hf.getCellValue({ sheet: 0, row, col });
  return v !== null && typeof v === 'object' ? String(v.value) : String(v);
});
console.log(JSON.stringify({ median_ms: times[Math.floor(times.length / 2)], min_ms: times[0], probes }));
