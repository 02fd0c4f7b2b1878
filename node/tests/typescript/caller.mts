// A TypeScript caller, type-checked against the package's index.d.ts (tsc --noEmit): the ES
// module way in.
import { pathToFileURL } from 'node:url';
import { trash, empty, describe, codes, findProgram, DustpanError, type Result, type Path } from 'dustpan-trash';

export async function clean(paths: Path[]): Promise<string> {
  const result: Result = await trash([...paths, pathToFileURL('/tmp/x'), Buffer.from('caf\xe9')], { ownerWindow: 7 });
  const left: Path[] = result.left;
  const name: string | null = result.name;
  try {
    await empty({ throwOnError: true });
  } catch (error) {
    if (error instanceof DustpanError) {
      const code: number | null = error.code;
      return `${error.codeName ?? ''} ${error.line} ${code} ${error.result.message}`;
    }
    throw error;
  }
  const already = describe('empty', -2147418113);
  return `${await findProgram()} ${left.length} ${name} ${already?.message ?? ''} ${codes.length} ${result.failed}`;
}
