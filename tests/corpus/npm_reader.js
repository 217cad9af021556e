// Reads workbooks with the npm `xlsx` package, for the corpus test:
//     node npm_reader.js MODULES
// MODULES is the node_modules folder that holds the package. Each line of standard input is a
// workbook's path; for each, one line goes to standard output, "@answer " and JSON, as peer_worker.py writes
// them: {"sheets": [{"name": N, "cells": [[ROW, COL, KIND, VALUE, FORMULA?], ...]}]} or
// {"error": TEXT}. KIND is "n", "s", "b" or "e" (VALUE the error's code); FORMULA, when the cell
// has one, is its text as the package reads it. Chart sheets have no cells.
"use strict";
const path = require("path");
const readline = require("readline");
const XLSX = require(path.join(process.argv[2], "xlsx"));

function sheetsOf(file) {
  const book = XLSX.readFile(file, {cellFormula: true, cellText: false, cellNF: false,
                                    cellStyles: false, cellDates: false});
  return book.SheetNames.map((name) => {
    const sheet = book.Sheets[name] || {};
    const cells = [];
    for (const key of Object.keys(sheet)) {
      if (key[0] === "!") continue;
      const cell = sheet[key];
      const at = XLSX.utils.decode_cell(key);
      let entry = null;
      if (cell.t === "n") entry = [at.r, at.c, "n", cell.v];
      else if (cell.t === "s" && cell.v !== "") entry = [at.r, at.c, "s", String(cell.v)];
      else if (cell.t === "b") entry = [at.r, at.c, "b", Boolean(cell.v)];
      else if (cell.t === "e") entry = [at.r, at.c, "e", String(cell.v)];
      else if (cell.t === "d") entry = [at.r, at.c, "d", String(cell.v)];
      if (cell.f !== undefined && cell.f !== null) {
        if (entry === null) entry = [at.r, at.c, "z", null];
        entry.push(String(cell.f));
      }
      if (entry !== null) cells.push(entry);
    }
    return {name: name, cells: cells};
  });
}

// Cells of one workbook; the answer for more would not fit the test.
const CELL_LIMIT = 5000000;

function checked(sheets) {
  const count = sheets.reduce((sum, sheet) => sum + sheet.cells.length, 0);
  if (count > CELL_LIMIT)
    throw new Error(count + " cells, more than the corpus test compares (" + CELL_LIMIT + ")");
  return sheets;
}

const lines = readline.createInterface({input: process.stdin, terminal: false});
lines.on("line", (file) => {
  let answer;
  try {
    answer = {sheets: checked(sheetsOf(file))};
  } catch (error) {
    answer = {error: String(error && error.message ? error.message : error).slice(0, 300)};
  }
  process.stdout.write("@answer " + JSON.stringify(answer) + "\n");
});
