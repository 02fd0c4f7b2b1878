// Types of dustpan-trash, for require() and import alike.
import type { Buffer } from 'node:buffer';
import type { URL } from 'node:url';

/** A path as Node.js's fs takes it: a string, a Buffer (its bytes as they are, on Linux) or a file: URL. */
export type Path = string | Buffer | URL;

/** One line of dustpan's list of the numbers it answers with. */
export interface Code {
  /** "SHELL_RESULT" for an HRESULT that empty answers as it is. */
  readonly kind: 'WINDOWS_CODE' | 'SHELL_RESULT';
  /** As the status line prints it. */
  readonly value: number;
  /** The Windows name, such as "ERROR_ACCESS_DENIED". */
  readonly name: string;
  /** One line for people. */
  readonly message: string;
}

/** dustpan's status line, parsed. */
export interface Result {
  /** The line began with "ok". */
  readonly ok: boolean;
  /** The number on the line; null for "error read" and "error usage". */
  readonly code: number | null;
  /** Some items were left in place (Linux) or the user cancelled (Windows). */
  readonly aborted: boolean;
  /** "read" or "usage" for those two lines, else null. */
  readonly error: 'read' | 'usage' | null;
  readonly exitStatus: number;
  /** Not enumerated: "trash", "empty", or what was run. */
  readonly command: string;
  /** Not enumerated: the status line, without its line end. */
  readonly line: string;
  /** Not enumerated: not everything was done (an error line, or "aborted"); what throwOnError rejects for. */
  readonly failed: boolean;
  /** Not enumerated: the name of the number on the line; null for 0, "error read", "error usage" and numbers not in the list. */
  readonly name: string | null;
  /** Not enumerated: what the line means, in one line. */
  readonly message: string;
  /**
   * Not enumerated: after a trash run that did not fully succeed, the given paths that still
   * exist (lstat). A hint taken after the run, not dustpan's word on each item.
   */
  readonly left: Path[];
}

/** child_process.execFile, or a stand-in with the same signature. */
export type ExecFile = (
  file: string,
  args: string[],
  options: { encoding: 'latin1'; windowsHide: boolean },
  callback: (error: (Error & { code?: number | string | null }) | null, stdout: string, stderr: string) => void,
) => unknown;

export interface RunOptions {
  /** The dustpan to run; by default findProgram()'s. */
  program?: string;
  /** Reject with a DustpanError when not everything was done (result.failed). */
  throwOnError?: boolean;
  execFile?: ExecFile;
}

export interface TrashOptions extends RunOptions {
  /** The handle of a window of yours that is to own any dialog (Windows only). */
  ownerWindow?: number | bigint;
  /** process.platform of the system dustpan runs on. */
  platform?: string;
}

/** Rejected with, in place of a result that failed, when throwOnError is set. */
export class DustpanError extends Error {
  /** The number on the line; null for "error read" and "error usage". */
  readonly code: number | null;
  /** Its name, such as "ERROR_ACCESS_DENIED", or null. */
  readonly codeName: string | null;
  /** The status line. */
  readonly line: string;
  readonly result: Result;
}

/** No dustpan program was found; the message says where the wrapper looked. */
export class ProgramNotFoundError extends Error {
  readonly code: 'ENOENT';
}

/** Moves every path to the trash in one operation; relative paths are taken from the working folder. */
export function trash(paths: Iterable<Path>, options?: TrashOptions): Promise<Result>;
/** Empties every trash of the user. It always exits with 0: look at result.ok, or set throwOnError. */
export function empty(options?: RunOptions): Promise<Result>;
/** Runs dustpan with these arguments and parses its line. */
export function run(args: string[], options?: RunOptions): Promise<Result>;
export function parse(line: string, exitStatus: number, command?: string): Result;
/** The bundled program, else $DUSTPAN, else dustpan from PATH. */
export function findProgram(options?: { bundledFolder?: string }): Promise<string>;
/** The code that a number on a status line of this command stands for, or null. */
export function describe(command: string, number: number): Code | null;
/** dustpan's list of codes, in its order. */
export const codes: readonly Code[];
