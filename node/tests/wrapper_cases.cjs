// The wrapper's tests, run through require() (cjs.test.cjs) and through import
// (esm.test.mjs): against the dustpan it finds (the installed package's own) in a throwaway HOME,
// and with dustpan replaced by a stand-in, to check the list it writes and the way it starts
// dustpan, on Linux and with Windows faked.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const url = require('node:url');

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

// Defines every case for the module under test, as require() or import gave it.
module.exports = function wrapperCases(dustpan) {
  test('trashes paths given as strings and Buffers', async (t) => {
    const { make, trashFiles } = throwawayHome(t);
    const paths = [make('one.txt'), Buffer.from(make('two words')), make('déjà vu\r')];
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

  test('a run that failed says which paths are left', async (t) => {
    // "a.txt/" names a folder, but a.txt is a file: dustpan leaves it and answers 3, and the
    // rest still go. Only what is still there is listed, a.txt/ included.
    const { root, make } = throwawayHome(t);
    const kept = `${make('a.txt')}/`;
    const result = await dustpan.trash([url.pathToFileURL(make('b.txt')), kept, path.join(root, 'missing')]);
    assert.deepStrictEqual([result.code, result.name, result.left], [3, 'ERROR_PATH_NOT_FOUND', [kept]]);
    assert.strictEqual(result.message, dustpan.codes.find((c) => c.value === 3).message);
    assert.deepStrictEqual((await dustpan.trash([make('c.txt')])).left, []);
  });

  test('throwOnError rejects with an Error that explains the line', async (t) => {
    const { root, make } = throwawayHome(t);
    const kept = make('kept');
    const { message } = dustpan.codes.find((c) => c.name === 'ERROR_FILE_NOT_FOUND');
    await assert.rejects(dustpan.trash([path.join(root, 'missing'), kept], { throwOnError: true }), (error) => {
      assert.ok(error instanceof dustpan.DustpanError && error instanceof Error);
      assert.deepStrictEqual([error.code, error.codeName, error.line, error.result.message],
        [2, 'ERROR_FILE_NOT_FOUND', 'error 2', message]);
      assert.strictEqual(error.message, `dustpan trash: error 2 (ERROR_FILE_NOT_FOUND): ${message}`);
      return true;
    });
    assert.strictEqual(fs.existsSync(kept), false);
    assert.deepStrictEqual(await dustpan.trash([make('x')], { throwOnError: true }), ok0);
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

  // dustpan itself replaced by a stand-in for execFile that keeps the command line, the options
  // and the bytes of the list file.
  function standIn() {
    const calls = [];
    const execFile = (program, args, options, done) => {
      const listed = args[0] === 'trash' ? fs.readFileSync(args[1]) : null;
      calls.push({ args, options, listed });
      setImmediate(() => done(null, 'ok 0\r\n', ''));
    };
    const listed = async (paths, platform) => {
      assert.deepStrictEqual(await dustpan.trash(paths, { platform, execFile }), ok0);
      return calls.at(-1).listed;
    };
    return { calls, execFile, listed };
  }

  const lines = (...entries) => Buffer.concat(entries.flatMap((e) => [Buffer.from(e, 'latin1'), Buffer.from('\r\n')]));

  test('on Linux each name reaches the list byte for byte, taken from the working folder', async (t) => {
    t.mock.method(process, 'cwd', () => '/home/me/work');
    const { listed } = standIn();
    const cases = [  // path as given, line written (as latin1, one character a byte)
      ['/srv/notes.txt', '/srv/notes.txt'],
      ['rel/a b.txt', '/home/me/work/rel/a b.txt'],
      [Buffer.from('caf\xe9.txt', 'latin1'), '/home/me/work/caf\xe9.txt'],
      [Buffer.from('/srv/\xff\xfe', 'latin1'), '/srv/\xff\xfe'],
      ['déjà vu', '/home/me/work/d\xc3\xa9j\xc3\xa0 vu'],
      ['link/../x', '/home/me/work/link/../x'],
      ['sub/..', '/home/me/work/sub/..'],  // left for dustpan to refuse
      ['ends in CR\r', '/home/me/work/ends in CR\r'],
      ['*.txt', '/home/me/work/*.txt'],  // no wildcards on Linux
      [new URL('file:///srv/d%C3%A9j%C3%A0%20vu'), '/srv/d\xc3\xa9j\xc3\xa0 vu'],
    ];
    for (const [given, line] of cases) {
      assert.deepStrictEqual(await listed([given], 'linux'), lines(line), String(given));
    }
    assert.deepStrictEqual(await listed(cases.map((c) => c[0]), 'linux'), lines(...cases.map((c) => c[1])));
  });

  test('on Windows the list has full paths with backslashes', async (t) => {
    t.mock.method(process, 'cwd', () => 'C:\\Users\\me\\work');
    const { listed } = standIn();
    const cases = [  // path as given, line written
      ['notes.txt', 'C:\\Users\\me\\work\\notes.txt'],
      ['C:/Users/me/a b.txt', 'C:\\Users\\me\\a b.txt'],
      ['sub/../x.txt', 'C:\\Users\\me\\work\\x.txt'],
      [Buffer.from('sub/déjà.txt'), 'C:\\Users\\me\\work\\sub\\déjà.txt'],
      ['\\\\server\\share\\f.txt', '\\\\server\\share\\f.txt'],
    ];
    for (const [given, line] of cases) {
      assert.deepStrictEqual(await listed([given], 'win32'), Buffer.from(`${line}\r\n`), String(given));
    }
  });

  test('the console window is hidden', async () => {
    const { calls, execFile } = standIn();
    await dustpan.trash(['C:\\x'], { platform: 'win32', execFile, ownerWindow: 7 });
    await dustpan.empty({ execFile });
    assert.deepStrictEqual(calls.map((c) => c.args.slice(0, 1).concat(c.args.slice(2))), [['trash', '7'], ['empty']]);
    for (const { options } of calls) assert.deepStrictEqual(options, { encoding: 'latin1', windowsHide: true });
  });

  test('the list is made, written and removed without blocking calls', async (t) => {
    for (const name of ['mkdtempSync', 'writeFileSync', 'rmSync', 'unlinkSync', 'openSync', 'writeSync']) {
      t.mock.method(fs, name, () => assert.fail(`trash called fs.${name}`));
    }
    const calls = [];
    const execFile = (program, args, options, done) => {
      calls.push(args[1]);
      fs.promises.readFile(args[1]).then((listed) => done(null, listed.equals(Buffer.from('/x\r\n')) ? 'ok 0\r\n' : 'error 87\r\n', ''));
    };
    assert.deepStrictEqual(await dustpan.trash(['/x'], { platform: 'linux', execFile }), ok0);
    await assert.rejects(fs.promises.lstat(path.dirname(calls[0])), { code: 'ENOENT' });
  });

  test('refused paths start nothing', async () => {
    const { calls, execFile } = standIn();
    const cases = [  // platform, paths, error type, words the message must hold
      ['linux', 'notes.txt', TypeError, 'paths must be an array of paths, not a string'],
      ['linux', Buffer.from('notes.txt'), TypeError, 'not a Buffer'],
      ['linux', undefined, TypeError, 'not undefined'],
      ['linux', ['ok', 3], TypeError, 'paths[1] must be a string, a Buffer or a file: URL, not number'],
      ['linux', [null], TypeError, 'paths[0] must be a string, a Buffer or a file: URL, not null'],
      ['linux', [new URL('https://example.invalid/x')], TypeError, 'paths[0] is a https: URL, not a file: URL'],
      ['linux', [''], Error, 'paths[0] is empty'],
      ['linux', [Buffer.alloc(0)], Error, 'paths[0] is empty'],
      ['linux', ['a\nb'], Error, 'paths[0] cannot be carried'],
      ['linux', ['ok', Buffer.from('a\0b')], Error, 'paths[1] cannot be carried'],
      ['linux', ['\ud800'], Error, 'paths[0] has no UTF-8 form'],
      ['win32', ['*.txt'], Error, 'paths[0] contains * or ?'],
      ['win32', ['ok.txt', 'C:\\data\\a?.txt'], Error, 'paths[1] contains * or ?'],
      ['win32', [Buffer.from('caf\xe9', 'latin1')], Error, 'paths[0] has no UTF-8 form'],
    ];
    for (const [platform, paths, type, words] of cases) {
      await assert.rejects(dustpan.trash(paths, { platform, execFile }), (error) => {
        assert.ok(error instanceof type, `${error} for ${String(paths)}`);
        assert.ok(error.message.includes(words), `${error.message} lacks ${words}`);
        return true;
      });
    }
    assert.deepStrictEqual(calls, []);
  });
};
