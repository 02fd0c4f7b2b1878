// The name and the one-line message of every number dustpan answers with. They come from
// windows_codes.json, which the build writes from dustpan's one list of them
// (src/platform/posix/windows_codes.inc in the source), the same list the program is built from.
'use strict';
const path = require('node:path');

// [{ kind, value, name, message }] in the list's order. kind is "WINDOWS_CODE", or
// "SHELL_RESULT" for an HRESULT that empty answers as it is.
function load() {
  try {
    return require('../windows_codes.json');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    throw new Error(`${path.join(__dirname, '..', 'windows_codes.json')} is missing: npm pack writes it into the ` +
      'package folder, so use the packed package, or run npm pack there first');
  }
}
const codes = Object.freeze(load().map((code) => Object.freeze(code)));

const byKind = (kind) => new Map(codes.filter((c) => c.kind === kind).map((c) => [c.value, c]));
const windowsCodes = byKind('WINDOWS_CODE');
const shellResults = byKind('SHELL_RESULT');

// HRESULT_FROM_WIN32: the facility of Windows errors, with the code in the low 16 bits.
const WIN32_FACILITY = 0x80070000;

// The code that the number on a status line of this command stands for, or null when the list
// does not hold it. trash answers with a Windows error code; empty with an HRESULT, which is
// either one of the shell's results or HRESULT_FROM_WIN32 of a Windows error code.
function describe(command, number) {
  if (command !== 'empty') return windowsCodes.get(number) ?? null;
  if (shellResults.has(number)) return shellResults.get(number);
  const unsigned = number >>> 0;
  if (((unsigned & 0xffff0000) >>> 0) === WIN32_FACILITY) return windowsCodes.get(unsigned & 0xffff) ?? null;
  return null;
}

module.exports = { codes, describe };
