// The ES module face of the wrapper: the same functions as index.cjs, which holds them.
import dustpan from './index.cjs';

export const { parse, run, trash, empty, findProgram, describe, codes, DustpanError, ProgramNotFoundError } = dustpan;
