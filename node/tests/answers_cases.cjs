// What the wrapper says about each answer: the codes are dustpan's own list, read from the
// source (not through the build); each number is decoded as its command means it; and
// throwOnError rejects for every line that leaves something undone, with dustpan replaced by a
// stand-in that answers a chosen line.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

// The clone's root: this file's, unless the tests were copied out of it (CI copies them into a
// fresh project, beside the installed package) and DUSTPAN_SOURCE_DIR names it.
const SOURCE = process.env.DUSTPAN_SOURCE_DIR || path.join(__dirname, '..', '..');
const LIST = path.join(SOURCE, 'src', 'platform', 'posix', 'windows_codes.inc');
const ROW = /^(WINDOWS_CODE|SHELL_RESULT)\((-?(?:0[xX][0-9A-Fa-f]+|[0-9]+)), ([A-Z_0-9]+), "((?:[^"\\]|\\.)*)"\)$/;
const ESCAPED = { n: 10, t: 9, r: 13, a: 7, b: 8, f: 12, v: 11, '\\': 92, '"': 34, '\'': 39, '?': 63 };

// The text of a C string literal's inside: its escapes resolved, its bytes read as UTF-8.
function cString(literal) {
  const source = Buffer.from(literal, 'utf8');
  const bytes = [];
  for (let i = 0; i < source.length; i += 1) {
    if (source[i] !== 0x5c) {
      bytes.push(source[i]);
      continue;
    }
    const after = source.subarray(i + 1).toString('latin1');
    const number = /^x[0-9A-Fa-f]+|^[0-7]{1,3}/.exec(after)?.[0];
    if (number) {
      bytes.push(parseInt(number[0] === 'x' ? number.slice(1) : number, number[0] === 'x' ? 16 : 8) & 0xff);
      i += number.length;
    } else {
      assert.ok(after[0] in ESCAPED, `no such escape: \\${after[0]}`);
      bytes.push(ESCAPED[after[0]]);
      i += 1;
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

// A C integer literal as the status line prints it: a signed 32-bit number.
function int32(literal) {
  const magnitude = BigInt(literal.replace(/^-/, ''));
  return Number(BigInt.asIntN(32, literal.startsWith('-') ? -magnitude : magnitude));
}

// Every WINDOWS_CODE and SHELL_RESULT line of the list, as { kind, value, name, message }.
function readList() {
  const rows = [];
  fs.readFileSync(LIST, 'utf8').split('\n').forEach((line, index) => {
    if (!line.startsWith('WINDOWS_CODE(') && !line.startsWith('SHELL_RESULT(')) return;
    const match = ROW.exec(line);
    if (!match) assert.fail(`${LIST}:${index + 1}: this test cannot read ${JSON.stringify(line)}`);
    rows.push({ kind: match[1], value: int32(match[2]), name: match[3], message: cString(match[4]) });
  });
  return rows;
}

const hresultFromWin32 = (code) => (0x80070000 | code) | 0;

module.exports = function answersCases(dustpan) {
  const messageOfName = (name) => dustpan.codes.find((c) => c.name === name).message;

  test('the table is dustpan\'s list', () => {
    assert.deepStrictEqual(dustpan.codes.map((c) => ({ ...c })), readList());
  });

  test('each command decodes its own numbers', () => {
    const cases = [  // command, number on the line, name
      ['trash', 5, 'ERROR_ACCESS_DENIED'],
      ['trash', 1921, 'ERROR_CANT_RESOLVE_FILENAME'],
      ['empty', -2147024891, 'ERROR_ACCESS_DENIED'],  // 0x80070005
      ['empty', -2147418113, 'E_UNEXPECTED'],
      ['trash', -2147418113, null],  // the shell's result answers empty only
      ['empty', 5, null],            // empty answers HRESULTs, never bare codes
      ['empty', -2147221499, null],  // 0x80040005: another facility
      ['trash', 4242, null],
    ];
    for (const [command, number, name] of cases) {
      assert.strictEqual(dustpan.describe(command, number)?.name ?? null, name, `${command} ${number}`);
    }
    for (const code of dustpan.codes.filter((c) => c.kind === 'WINDOWS_CODE')) {
      assert.strictEqual(dustpan.describe('empty', hresultFromWin32(code.value)), code, code.name);
      assert.strictEqual(dustpan.describe('trash', code.value), code, code.name);
    }
  });

  const answering = (line, exitStatus) => (program, args, options, done) => {
    const failure = exitStatus ? Object.assign(new Error('exit'), { code: exitStatus }) : null;
    setImmediate(() => done(failure, `${line}\r\n`, ''));
  };
  const call = (command, execFile, throwOnError) => (command === 'trash'
    ? dustpan.trash(['/srv/x'], { program: 'dustpan', platform: 'linux', execFile, throwOnError })
    : dustpan.empty({ program: 'dustpan', execFile, throwOnError }));

  test('throwOnError rejects for every line that leaves something undone', async () => {
    const cases = [  // command, line, exit status, code, name, message
      ['trash', 'ok 0 aborted', 0, 0, null, 'No error, but some items were left where they were.'],
      ['trash', 'error 5', 1, 5, 'ERROR_ACCESS_DENIED', messageOfName('ERROR_ACCESS_DENIED')],
      ['trash', 'error 32 aborted', 1, 32, 'ERROR_SHARING_VIOLATION',
        `${messageOfName('ERROR_SHARING_VIOLATION')} Some items were left where they were.`],
      ['trash', 'error 4242', 1, 4242, null, '4242 is not in dustpan\'s list of codes.'],
      ['trash', 'error read', 2, null, null, 'The list file could not be read, or was refused: nothing was trashed.'],
      ['empty', 'error -2147024891', 0, -2147024891, 'ERROR_ACCESS_DENIED', messageOfName('ERROR_ACCESS_DENIED')],
      ['empty', 'error -2147024784', 0, -2147024784, 'ERROR_DISK_FULL', messageOfName('ERROR_DISK_FULL')],
    ];
    for (const [command, line, exitStatus, code, name, message] of cases) {
      const execFile = answering(line, exitStatus);
      const result = await call(command, execFile, false);
      assert.deepStrictEqual([result.line, result.failed, result.exitStatus], [line, true, exitStatus], line);
      await assert.rejects(call(command, execFile, true), (error) => {
        assert.ok(error instanceof dustpan.DustpanError && error instanceof Error, line);
        assert.strictEqual(error.name, 'DustpanError');
        assert.deepStrictEqual([error.code, error.codeName, error.result.message, error.line],
          [code, name, message, line]);
        assert.ok(error.message.startsWith(`dustpan ${command}: ${line}`), error.message);
        return true;
      });
    }
  });

  test('throwOnError lets through the lines that did everything', async () => {
    const cases = [  // command, line, name, message
      ['trash', 'ok 0', null, 'Every item went to the trash.'],
      ['empty', 'ok 0', null, 'Every trash was emptied.'],
      ['empty', 'ok -2147418113', 'E_UNEXPECTED', messageOfName('E_UNEXPECTED')],
    ];
    for (const [command, line, name, message] of cases) {
      const result = await call(command, answering(line, 0), true);
      assert.deepStrictEqual([result.ok, result.failed, result.name, result.message], [true, false, name, message], line);
    }
  });
};
