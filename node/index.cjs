// Moving files to the trash and emptying it through dustpan: the wrapper writes the list, runs
// dustpan and reads its one status line.
//
//   const { trash } = require('dustpan-trash');
//   const result = await trash(['/home/me/old.log', 'build', Buffer.from([0x63, 0x61, 0x66, 0xe9])]);
//   if (result.failed) console.error(result.message, 'still there:', result.left);
//
//   await trash(paths, { throwOnError: true });  // rejects with a DustpanError instead
'use strict';
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const url = require('node:url');
const { codes, describe } = require('./lib/codes.cjs');
const { findProgram, ProgramNotFoundError } = require('./lib/program.cjs');

// Options of run, trash and empty; platform and execFile are there so that tests can check the
// Windows rules on any system without starting anything.
//   program       the dustpan to run; by default findProgram()'s
//   throwOnError  reject with a DustpanError when not everything was done (result.failed)
//   platform      (trash only) process.platform of the system dustpan runs on
//   execFile      child_process.execFile, or a stand-in with the same signature

// What the line means, in one line.
function lineMessage(result) {
  if (result.error === 'usage') return 'The command line names no command.';
  if (result.error === 'read') return 'The list file could not be read, or was refused: nothing was trashed.';
  if (result.code !== 0) {
    const found = describe(result.command, result.code);
    const text = found ? found.message : `${result.code} is not in dustpan's list of codes.`;
    return result.aborted ? `${text} Some items were left where they were.` : text;
  }
  if (result.aborted) return 'No error, but some items were left where they were.';
  if (result.command === 'trash') return 'Every item went to the trash.';
  return result.command === 'empty' ? 'Every trash was emptied.' : 'Done.';
}

// { ok, code, aborted, error, exitStatus }: code is the number on the line (null for
// "error read" and "error usage", whose error is then "read" or "usage"). Beside them, not
// enumerated, so that the result's own fields stay the line's: command, line (without its line
// end), failed (not ok, or aborted), name and message (what the number and the line mean), and
// left (see trash).
function parse(line, exitStatus, command = '') {
  const text = line.replace(/\r?\n$/, '');
  let result;
  if (text === 'error read' || text === 'error usage') {
    result = { ok: false, code: null, aborted: false, error: text.slice(6), exitStatus };
  } else {
    const match = /^(ok|error) (-?\d+)( aborted)?$/.exec(text);
    if (!match) throw new Error(`unexpected answer from dustpan: ${JSON.stringify(line)}`);
    result = { ok: match[1] === 'ok', code: Number(match[2]), aborted: match[3] !== undefined, error: null, exitStatus };
  }
  const found = result.code ? describe(command, result.code) : null;
  const hidden = { command, line: text, failed: !result.ok || result.aborted, name: found ? found.name : null, left: [] };
  for (const [key, value] of Object.entries(hidden)) {
    Object.defineProperty(result, key, { value, writable: key === 'left', enumerable: false });
  }
  Object.defineProperty(result, 'message', { value: lineMessage(result), enumerable: false });
  return result;
}

// Not everything was done: rejected with in place of such a result when throwOnError is set.
// code is the number on the line (null for "error read" and "error usage"), codeName its name
// (error.name stays 'DustpanError', as Node.js errors go), line the status line, and result
// the whole result, with its message.
class DustpanError extends Error {
  constructor(result) {
    const named = result.name ? ` (${result.name})` : '';
    super(`dustpan ${result.command}: ${result.line}${named}: ${result.message}`);
    this.name = 'DustpanError';
    this.code = result.code;
    this.codeName = result.name;
    this.line = result.line;
    this.result = result;
  }
}

function checked(result, throwOnError) {
  if (throwOnError && result.failed) throw new DustpanError(result);
  return result;
}

async function run(args, { program, execFile = childProcess.execFile, throwOnError = false } = {}) {
  const file = program ?? await findProgram();
  const result = await new Promise((resolve, reject) => {
    // windowsHide: a console program started from a GUI program would flash a console window.
    execFile(file, args, { encoding: 'latin1', windowsHide: true }, (failure, stdout) => {
      if (failure && typeof failure.code !== 'number') return reject(failure);  // could not start
      try {
        resolve(parse(stdout, failure ? failure.code : 0, args[0] ?? ''));
      } catch (error) {
        reject(error);
      }
    });
  });
  return checked(result, throwOnError);
}

const SLASH = 0x2f;

// The UTF-8 bytes of a string, which must not hold a lone surrogate (it has no UTF-8 form).
function utf8(text, name) {
  if (/\p{Surrogate}/u.test(text)) throw new Error(`${name} has no UTF-8 form: ${JSON.stringify(text)}`);
  return Buffer.from(text, 'utf8');
}

// A file: URL as the path it names, as Node.js's own fs takes it; anything else as it is.
function fromUrl(given, name) {
  if (!(given instanceof URL)) return given;
  if (given.protocol !== 'file:') throw new TypeError(`${name} is a ${given.protocol} URL, not a file: URL`);
  return url.fileURLToPath(given);
}

// The bytes of one line of the list, without its line end, for the path as given.
function listEntry(original, index, platform) {
  const name = `paths[${index}]`;
  const given = fromUrl(original, name);
  if (typeof given !== 'string' && !Buffer.isBuffer(given)) {
    const type = given === null ? 'null' : typeof given === 'object' ? given.constructor?.name ?? 'object' : typeof given;
    throw new TypeError(`${name} must be a string, a Buffer or a file: URL, not ${type}`);
  }
  if (given.length === 0) throw new Error(`${name} is empty`);
  let entry;
  if (platform === 'win32') {
    // The shell wants fully qualified paths with backslashes; path.win32.resolve gives both.
    // Names on Windows are Unicode, and the list is UTF-8.
    const text = Buffer.isBuffer(given) ? given.toString('utf8') : given;
    if (Buffer.isBuffer(given) && !Buffer.from(text, 'utf8').equals(given)) {
      throw new Error(`${name} has no UTF-8 form: ${JSON.stringify(text)}`);
    }
    const full = path.win32.resolve(text);
    if (/[*?]/.test(full)) {
      throw new Error(`${name} contains * or ?, which the Windows shell would expand as a wildcard: ${JSON.stringify(full)}`);
    }
    entry = utf8(full, name);
  } else {
    // A Buffer is written as it is, whatever its encoding. Relative names are joined to the
    // working folder as they are, not normalised: "link/.." is left for the kernel to resolve,
    // and dustpan still refuses a path ending in "." or "..".
    entry = Buffer.isBuffer(given) ? given : utf8(given, name);
    if (entry[0] !== SLASH) entry = Buffer.concat([Buffer.from(`${process.cwd()}/`, 'utf8'), entry]);
  }
  if (entry.includes('\n') || entry.includes(0)) {
    throw new Error(`${name} cannot be carried by a list file: ${JSON.stringify(String(given))}`);
  }
  return entry;
}

// Whether lstat finds the path, taken as a name of the item itself: trailing slashes are dropped,
// so that "report.txt/" counts while report.txt is there. Only "no such file" and "not a folder"
// count as gone: after any other failure the item may still be there.
async function stillThere(given) {
  const name = given instanceof URL ? url.fileURLToPath(given) : given;
  const slash = (byte) => byte === SLASH || (process.platform === 'win32' && byte === 0x5c);
  let end = name.length;
  if (Buffer.isBuffer(name)) {
    while (end > 1 && slash(name[end - 1])) end -= 1;
  } else {
    while (end > 1 && slash(name.charCodeAt(end - 1))) end -= 1;
  }
  try {
    await fs.promises.lstat(Buffer.isBuffer(name) ? name.subarray(0, end) : name.slice(0, end));
    return true;
  } catch (error) {
    return error.code !== 'ENOENT' && error.code !== 'ENOTDIR';
  }
}

// Moves every path to the trash in one operation. Paths are strings, Buffers or file: URLs;
// relative ones are taken from the current working folder.
//
// With throwOnError, rejects with a DustpanError when not everything went to the trash,
// "ok 0 aborted" included; by default the result says so. After such a run, result.left lists
// the given paths that still exist: a hint taken after the run, not dustpan's word on each item.
async function trash(paths, { ownerWindow, program, platform = process.platform, execFile, throwOnError = false } = {}) {
  if (typeof paths === 'string' || Buffer.isBuffer(paths) || typeof paths?.[Symbol.iterator] !== 'function') {
    const type = typeof paths === 'string' ? 'a string' : Buffer.isBuffer(paths) ? 'a Buffer' : paths === null ? 'null' : typeof paths;
    throw new TypeError(`paths must be an array of paths, not ${type}`);
  }
  const given = Array.from(paths);
  // CR LF line ends: dustpan drops one CR before each line end, so a path ending in CR keeps it.
  const crlf = Buffer.from('\r\n');
  const content = Buffer.concat(given.map((p, i) => [listEntry(p, i, platform), crlf]).flat());
  const folder = await fs.promises.mkdtemp(path.join(os.tmpdir(), 'dustpan-'));  // private to this user
  const list = path.join(folder, 'list.txt');
  let result;
  try {
    await fs.promises.writeFile(list, content, { mode: 0o600 });
    const args = ['trash', list];
    if (ownerWindow !== undefined) args.push(String(ownerWindow));
    result = await run(args, { program, execFile });
  } finally {
    await fs.promises.rm(folder, { recursive: true, force: true });
  }
  if (result.failed) {
    const there = await Promise.all(given.map(stillThere));
    result.left = given.filter((_, i) => there[i]);
  }
  return checked(result, throwOnError);
}

// Empties every trash of the user: on Linux the home trash and the trash of every mounted file
// system. Its exit status is always 0: look at result.ok, or set throwOnError to reject when
// emptying failed ("ok -2147418113", already empty, is no failure).
function empty({ program, execFile, throwOnError = false } = {}) {
  return run(['empty'], { program, execFile, throwOnError });
}

module.exports = { parse, run, trash, empty, findProgram, describe, codes, DustpanError, ProgramNotFoundError };
