// Finding the dustpan program: the one in this package, then $DUSTPAN, then PATH.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const PROGRAM_NAME = process.platform === 'win32' ? 'dustpan.exe' : 'dustpan';
// The bundled programs: bin/<platform>-<arch>/ in this package, filled when it is packed.
const BUNDLED_FOLDER = path.join(__dirname, '..', 'bin', `${process.platform}-${process.arch}`);

class ProgramNotFoundError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ProgramNotFoundError';
    this.code = 'ENOENT';
  }
}

// Why the file cannot be run as a program: 'missing' or 'not runnable'; null when it can.
async function unrunnable(file) {
  try {
    const stats = await fs.promises.stat(file);
    if (!stats.isFile()) return 'not runnable';
    await fs.promises.access(file, fs.constants.X_OK);
    return null;
  } catch (error) {
    return error.code === 'ENOENT' || error.code === 'ENOTDIR' ? 'missing' : 'not runnable';
  }
}

// A program name looked up in PATH as the shell would; a name with a folder in it is taken as
// it is.
async function which(name) {
  if (name.includes('/') || (process.platform === 'win32' && name.includes('\\'))) {
    return (await unrunnable(name)) === null ? name : null;
  }
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    if (!folder) continue;
    const candidate = path.join(folder, name);
    if ((await unrunnable(candidate)) === null) return candidate;
  }
  return null;
}

// The dustpan program to run: the one bundled in this package, else the one that the DUSTPAN
// environment variable names (a path, or a name looked up in PATH), else dustpan from PATH.
// Rejects with a ProgramNotFoundError, saying where it looked, when there is none.
async function findProgram({ bundledFolder = BUNDLED_FOLDER } = {}) {
  const looked = [];
  const bundled = path.join(bundledFolder, PROGRAM_NAME);
  const why = await unrunnable(bundled);
  if (why === null) return bundled;
  looked.push(`the bundled ${bundled} (${why})`);

  const named = process.env.DUSTPAN;
  if (named) {
    const found = await which(named);
    if (found) return found;
    looked.push(`DUSTPAN=${named} (no such program)`);
  } else {
    looked.push('DUSTPAN (not set)');
  }

  const found = await which(PROGRAM_NAME);
  if (found) return found;
  looked.push(`${PROGRAM_NAME} in PATH=${process.env.PATH ?? ''}`);
  throw new ProgramNotFoundError(`dustpan was not found; looked for ${looked.join(', then ')}`);
}

module.exports = { findProgram, ProgramNotFoundError, BUNDLED_FOLDER, PROGRAM_NAME };
