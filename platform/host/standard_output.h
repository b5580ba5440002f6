// The process's standard streams, for the executables' main: what the
// program prints goes out at once, and an output that cannot take it is
// reported as coreutils report it, in one line and with status 1, instead of
// being lost without a word.
//
// A standard output whose reader has gone (a closed pipe: EPIPE; SIGPIPE is
// ignored while a run lasts) ends the run as SIGTERM would, noted as
// SIGPIPE (stop_signals.h): the recordings are finished, a headless run ends
// with status 141, a window run with 0, and nothing is said.
#pragma once

#include <string>

namespace pc::host {

// Opens /dev/null on each of standard input, output and error that is
// closed, the other way round (an input for writing, an output for reading),
// so that it fails as a closed one does (EBADF), and no file opened later
// takes its number and receives what was meant for it.
void guard_standard_streams();

// Flushes standard output, after each write of the program: what it prints
// goes out at once, and a failure is seen while the run still lasts.
void flush_standard_output();

// Flushes standard output. If it could not be written (other than by a
// closed pipe that already ended the run), says so in one line on standard
// error, "NAME: standard output: cannot write: REASON", and returns false.
bool standard_output_finished(const std::string& program_name);

}  // namespace pc::host
