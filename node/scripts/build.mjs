// Fills this folder with what the package carries besides its own code: the Linux and the
// Windows program, the manual as text, the list of codes and the licence. CMake builds what is
// missing first, in the clone this folder belongs to: the program with the `binary` preset (no
// tests, so no GoogleTest is needed) and with the `windows` preset's cross build. npm runs this
// before it packs ("prepack"); its own output goes to standard error, so that "npm pack" prints
// only the tarball's name.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const repo = path.dirname(here);
const NEEDED = 'CMake 3.25, Ninja, a C++20 compiler, groff and the mingw-w64 cross compiler ' +
  '(Debian: apt-get install cmake ninja-build g++ groff-base g++-mingw-w64-x86-64)';

function fail(message) {
  console.error(`dustpan-trash: ${message}`);
  process.exit(1);
}

function cmake(...args) {
  try {
    execFileSync('cmake', args, { cwd: repo, stdio: ['ignore', process.stderr, process.stderr] });
  } catch (error) {
    fail(error.code === 'ENOENT' ? `building dustpan for the package needs ${NEEDED}`
      : `cmake ${args.join(' ')} failed; building dustpan needs ${NEEDED}`);
  }
}

function buildPreset(preset, targets) {
  cmake('--preset', preset);
  cmake('--build', '--preset', preset, '--target', ...targets);
  return path.join(repo, 'build', preset);
}

// The version is written in package.json, which npm reads as it is; it must be dustpan's one
// version, set in project() in the top CMakeLists.txt.
let cmakeLists;
try {
  cmakeLists = fs.readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8');
} catch {
  fail(`the package is built from a clone of dustpan, with ${here} inside it; ${repo} is not one`);
}
const version = /project\(dustpan VERSION ([0-9.]+)/.exec(cmakeLists)?.[1];
const { version: packageVersion } = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
if (packageVersion !== version) {
  fail(`package.json has version ${packageVersion}, but CMakeLists.txt sets dustpan's version to ${version}`);
}

const native = buildPreset('binary', ['all', 'caller_package_files']);
const windows = buildPreset('windows', ['all']);

// The programs as they are installed, stripped, under bin/<platform>-<arch>/, where the wrapper
// looks for them.
fs.rmSync(path.join(here, 'bin'), { recursive: true, force: true });
for (const [build, folder, name] of [[native, `${process.platform}-${process.arch}`, 'dustpan'],
  [windows, 'win32-x64', 'dustpan.exe']]) {
  const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'dustpan-npm-'));
  try {
    cmake('--install', build, '--prefix', stage, '--strip');
    fs.mkdirSync(path.join(here, 'bin', folder), { recursive: true });
    fs.copyFileSync(path.join(stage, 'bin', name), path.join(here, 'bin', folder, name));
    fs.chmodSync(path.join(here, 'bin', folder, name), 0o755);
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
}
for (const [from, name] of [[native, 'windows_codes.json'], [native, 'manual.txt'], [repo, 'LICENSE']]) {
  fs.copyFileSync(path.join(from, name), path.join(here, name));
}
console.error(`dustpan-trash: ${path.relative(repo, here)} holds dustpan ${version} for ${process.platform}-${process.arch} and win32-x64`);
