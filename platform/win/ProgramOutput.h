#pragma once
// What a program started from a shell gives back: a status of 0 says that its work is whole, and what it
// wrote to its standard output is part of that work. Every program's main calls BeginProgram first; from
// then on:
// - SIGXFSZ is ignored: a write past a file-size limit (`ulimit -f`) fails with EFBIG, and the program's
//   own error path names it ("the file is too large", NoRoomText) where the signal would end the process
//   without a word. SIGPIPE is left as the shell gave it: at its default, a pipe closed under the program
//   ends it with a status other than 0, as a shell's user expects.
// - at its end (a return from main, exit(), EndProcess) standard output is flushed and checked: output
//   that was not written to the end is named on stderr ("xlsdump: cannot write the output: No space left
//   on device"; for a file, with the file and, for want of room, the folder and what to do), and a status
//   of 0 becomes 1.
namespace plat {

// Once, first in main (before any thread starts). `program` is the name its lines begin with.
void BeginProgram(const char* program);

// Whether everything written to stdout so far was written. The first time it was not, the failure is
// named (once, whatever thread asks). Asked right after the writes of a long output, it stops a run
// whose output goes nowhere; any thread.
bool OutputWritten();

// The status the program ends with: `status` once stdout is flushed and whole, else 1 for a 0 (the
// failure named). EndProcess asks it; a program that ends with _exit of its own asks it first.
int OutputStatus(int status);

}  // namespace plat
