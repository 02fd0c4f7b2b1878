// Which dustpan the wrapper runs: its own bundled program, then $DUSTPAN, then PATH.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const PROGRAM_NAME = process.platform === 'win32' ? 'dustpan.exe' : 'dustpan';

// A folder of its own with DUSTPAN and PATH restored after the test.
function scratch(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dustpan-program-'));
  const saved = { DUSTPAN: process.env.DUSTPAN, PATH: process.env.PATH };
  t.after(() => {
    for (const [key, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[key]; else process.env[key] = value;
    }
    fs.rmSync(root, { recursive: true, force: true });
  });
  return root;
}

// An executable file named like the program, in a folder of its own.
function standIn(folder) {
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, PROGRAM_NAME);
  fs.writeFileSync(file, '#!/bin/sh\n', { mode: 0o700 });
  return file;
}

module.exports = function programCases(dustpan) {
  test('the bundled program, then DUSTPAN, then PATH', async (t) => {
    const root = scratch(t);
    const bundled = standIn(path.join(root, 'package', 'bin'));
    const named = standIn(path.join(root, 'named'));
    const onPath = standIn(path.join(root, 'on-path'));
    process.env.DUSTPAN = named;
    process.env.PATH = path.dirname(onPath);
    const find = () => dustpan.findProgram({ bundledFolder: path.dirname(bundled) });
    assert.strictEqual(await find(), bundled);
    fs.chmodSync(bundled, 0o400);  // there, but not runnable
    assert.strictEqual(await find(), named);
    process.env.DUSTPAN = path.join(root, 'no-such-dustpan');
    assert.strictEqual(await find(), onPath);
    delete process.env.DUSTPAN;
    assert.strictEqual(await find(), onPath);
  });

  test('a missing program says where it looked', async (t) => {
    const root = scratch(t);
    const folder = path.join(root, 'package', 'bin');
    for (const [named, said] of [[undefined, 'DUSTPAN (not set)'],
      ['/nowhere/dustpan', 'DUSTPAN=/nowhere/dustpan (no such program)']]) {
      if (named === undefined) delete process.env.DUSTPAN; else process.env.DUSTPAN = named;
      process.env.PATH = path.join(root, 'empty-path');
      await assert.rejects(dustpan.findProgram({ bundledFolder: folder }), (error) => {
        assert.ok(error instanceof dustpan.ProgramNotFoundError && error instanceof Error);
        assert.strictEqual(error.code, 'ENOENT');
        for (const words of [path.join(folder, PROGRAM_NAME), said, process.env.PATH]) {
          assert.ok(error.message.includes(words), `${error.message} lacks ${words}`);
        }
        return true;
      });
    }
  });

  test('the installed package runs its own program', async (t) => {
    const bundled = path.join(path.dirname(require.resolve('dustpan-trash')), 'bin',
      `${process.platform}-${process.arch}`, PROGRAM_NAME);
    if (!fs.existsSync(bundled)) {
      if ((process.env.DUSTPAN_REQUIRE_BUNDLED ?? '0') !== '0') assert.fail(`${bundled} is missing`);
      t.skip(`run from a source folder that was never packed: ${bundled} is missing`);
      return;
    }
    const root = scratch(t);
    process.env.DUSTPAN = standIn(path.join(root, 'named'));
    process.env.PATH = path.dirname(standIn(path.join(root, 'on-path')));
    assert.strictEqual(await dustpan.findProgram(), bundled);
    assert.strictEqual((await dustpan.run(['--help'])).line, 'error usage');
  });
};
