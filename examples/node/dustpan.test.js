// Runs the Node.js example against the built dustpan (DUSTPAN=path) in a throwaway HOME.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const dustpan = require('./dustpan');

// The first per-mount trash of this user whose mount is not inside ownRoot, or null:
// dustpan.empty() would empty it too.
function foreignMountTrash(ownRoot) {
  let table;
  try {
    table = fs.readFileSync('/proc/self/mountinfo');
  } catch (error) {
    return `(unknown: ${error.message})`;
  }
  const own = Buffer.from(fs.realpathSync(ownRoot));
  const uid = process.geteuid();
  for (const line of table.toString('latin1').split('\n')) {
    if (!line) continue;
    // Mount points escape space, tab, newline and backslash as \ and three octal digits.
    const mountPoint = Buffer.from(line.split(' ')[4]
      .replace(/\\([0-7]{3})/g, (_, octal) => String.fromCharCode(parseInt(octal, 8))), 'latin1');
    if (mountPoint.equals(own) || (mountPoint.length > own.length &&
        mountPoint.subarray(0, own.length).equals(own) && mountPoint[own.length] === 0x2f)) continue;
    const top = mountPoint.toString('latin1').replace(/\/$/, '');
    for (const trash of [`${top}/.Trash-${uid}`, `${top}/.Trash/${uid}`]) {
      const bytes = Buffer.from(trash, 'latin1');
      try {
        fs.lstatSync(bytes);
        return bytes.toString();
      } catch {
        // not there
      }
    }
  }
  return null;
}

function throwawayHome(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dustpan-example-'));
  const saved = { HOME: process.env.HOME, XDG_DATA_HOME: process.env.XDG_DATA_HOME };
  process.env.HOME = path.join(root, 'home');
  process.env.XDG_DATA_HOME = path.join(root, 'home', '.local', 'share');
  fs.mkdirSync(process.env.HOME);
  t.after(() => {
    for (const [key, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[key]; else process.env[key] = value;
    }
    fs.rmSync(root, { recursive: true, force: true });
  });
  const make = (name) => {
    const file = path.join(root, name);
    fs.writeFileSync(file, name);
    return file;
  };
  return { root, make, trashFiles: path.join(process.env.XDG_DATA_HOME, 'Trash', 'files') };
}

const ok0 = { ok: true, code: 0, aborted: false, error: null, exitStatus: 0 };

test('trashes three files', async (t) => {
  const { make, trashFiles } = throwawayHome(t);
  const paths = [make('one.txt'), make('two words'), make('déjà vu\r')];
  assert.deepStrictEqual(await dustpan.trash(paths, { ownerWindow: 0 }), ok0);
  assert.deepStrictEqual(fs.readdirSync(trashFiles).sort(), ['déjà vu\r', 'one.txt', 'two words']);
  for (const p of paths) assert.strictEqual(fs.existsSync(p), false);
});

test('an empty list is ok', async (t) => {
  throwawayHome(t);
  assert.deepStrictEqual(await dustpan.trash([]), ok0);
});

test('a missing list is a read error', async (t) => {
  const { root } = throwawayHome(t);
  assert.deepStrictEqual(await dustpan.run(['trash', path.join(root, 'no-such-list')]),
    { ok: false, code: null, aborted: false, error: 'read', exitStatus: 2 });
});

test('a missing item is error 2 and the rest go', async (t) => {
  const { root, make } = throwawayHome(t);
  const kept = make('kept');
  assert.deepStrictEqual(await dustpan.trash([path.join(root, 'missing'), kept]),
    { ok: false, code: 2, aborted: false, error: null, exitStatus: 1 });
  assert.strictEqual(fs.existsSync(kept), false);
});

test('empty, then already empty', async (t) => {
  const { root, make } = throwawayHome(t);
  const foreign = foreignMountTrash(root);
  if (foreign) {
    t.skip(`a trash of this user exists at ${foreign}; emptying would empty it too`);
    return;
  }
  await dustpan.trash([make('x')]);
  assert.deepStrictEqual(await dustpan.empty(), ok0);
  assert.deepStrictEqual(await dustpan.empty(), { ...ok0, code: -2147418113 });
});
