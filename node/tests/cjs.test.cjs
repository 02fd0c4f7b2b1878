// The wrapper's tests through require().
'use strict';
const { describe } = require('node:test');
const dustpan = require('dustpan-trash');

describe('through require()', () => {
  for (const cases of ['./wrapper_cases.cjs', './answers_cases.cjs', './program_cases.cjs']) {
    require(cases)(dustpan);
  }
});
