// The wrapper's tests through import.
import { describe } from 'node:test';
import * as dustpan from 'dustpan-trash';
import wrapperCases from './wrapper_cases.cjs';
import answersCases from './answers_cases.cjs';
import programCases from './program_cases.cjs';

describe('through import', () => {
  for (const cases of [wrapperCases, answersCases, programCases]) cases(dustpan);
});
