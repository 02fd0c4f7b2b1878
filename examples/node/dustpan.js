// Calling dustpan from Node.js: write the list, run dustpan, read its one status line.
//
//   const { trash } = require('./dustpan');
//   const result = await trash(['/home/me/old.log', 'build', Buffer.from([0x63, 0x61, 0x66, 0xe9])]);
//   if (!result.ok || result.aborted) ...
'use strict';
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const DUSTPAN = process.env.DUSTPAN || 'dustpan';

// Options of run, trash and empty; platform and execFile are there so that tests can check the
// Windows rules on any system without starting anything.
//   program   the dustpan to run
//   platform  (trash only) process.platform of the system dustpan runs on
//   execFile  child_process.execFile, or a stand-in with the same signature

// { ok, code, aborted, error, exitStatus }: code is the number on the line (null for
// "error read" and "error usage", whose error is then "read" or "usage").
function parse(line, exitStatus) {
  const text = line.replace(/\r?\n$/, '');
  if (text === 'error read' || text === 'error usage') {
    return { ok: false, code: null, aborted: false, error: text.slice(6), exitStatus };
  }
  const match = /^(ok|error) (-?\d+)( aborted)?$/.exec(text);
  if (!match) throw new Error(`unexpected answer from dustpan: ${JSON.stringify(line)}`);
  return { ok: match[1] === 'ok', code: Number(match[2]), aborted: match[3] !== undefined, error: null, exitStatus };
}

function run(args, { program = DUSTPAN, execFile = childProcess.execFile } = {}) {
  return new Promise((resolve, reject) => {
    // windowsHide: a console program started from a GUI program would flash a console window.
    execFile(program, args, { encoding: 'latin1', windowsHide: true }, (failure, stdout) => {
      if (failure && typeof failure.code !== 'number') return reject(failure);  // could not start
      try {
        resolve(parse(stdout, failure ? failure.code : 0));
      } catch (error) {
        reject(error);
      }
    });
  });
}

const SLASH = 0x2f;

// The UTF-8 bytes of a string, which must not hold a lone surrogate (it has no UTF-8 form).
function utf8(text, name) {
  if (/\p{Surrogate}/u.test(text)) throw new Error(`${name} has no UTF-8 form: ${JSON.stringify(text)}`);
  return Buffer.from(text, 'utf8');
}

// The bytes of one line of the list, without its line end, for the path as given.
function listEntry(given, index, platform) {
  const name = `paths[${index}]`;
  if (typeof given !== 'string' && !Buffer.isBuffer(given)) {
    const type = given === null ? 'null' : typeof given === 'object' ? given.constructor?.name ?? 'object' : typeof given;
    throw new TypeError(`${name} must be a string or a Buffer, not ${type}`);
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

// Moves every path to the trash in one operation. Paths are strings or Buffers; relative ones are
// taken from the current working folder.
async function trash(paths, { ownerWindow, program = DUSTPAN, platform = process.platform, execFile } = {}) {
  if (typeof paths === 'string' || Buffer.isBuffer(paths) || typeof paths?.[Symbol.iterator] !== 'function') {
    const type = typeof paths === 'string' ? 'a string' : Buffer.isBuffer(paths) ? 'a Buffer' : paths === null ? 'null' : typeof paths;
    throw new TypeError(`paths must be an array of paths, not ${type}`);
  }
  // CR LF line ends: dustpan drops one CR before each line end, so a path ending in CR keeps it.
  const crlf = Buffer.from('\r\n');
  const content = Buffer.concat(Array.from(paths, (p, i) => [listEntry(p, i, platform), crlf]).flat());
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dustpan-'));  // private to this user
  const list = path.join(folder, 'list.txt');
  try {
    fs.writeFileSync(list, content, { mode: 0o600 });
    const args = ['trash', list];
    if (ownerWindow !== undefined) args.push(String(ownerWindow));
    return await run(args, { program, execFile });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// Empties every trash of the user: on Linux the home trash and the trash of every mounted file
// system. Its exit status is always 0: look at result.ok.
function empty({ program = DUSTPAN, execFile } = {}) {
  return run(['empty'], { program, execFile });
}

module.exports = { parse, run, trash, empty };
