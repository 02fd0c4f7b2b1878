// A TypeScript caller, type-checked against the package's index.d.ts (tsc --noEmit): the
// CommonJS way in.
import dustpan = require('dustpan-trash');

export async function emptyOrSay(): Promise<string> {
  const result: dustpan.Result = await dustpan.empty();
  if (result.error === 'usage' || result.code === null) return result.message;
  const code: dustpan.Code | null = dustpan.describe('empty', result.code);
  return code ? `${code.name}: ${code.message}` : result.line;
}
