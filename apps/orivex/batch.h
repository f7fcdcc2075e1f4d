#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orivex::app {

// ORIVEX's command line: `orivex plot DATA... -o OUTPUT [options]`,
// `orivex --help`, `orivex plot --help`, `orivex --version`.
//
// Silent on success. Every fault is one line on err, "orivex: FILE line N:
// what is wrong" or "orivex: --OPTION: what it accepts". Returns the exit
// code: 0 when every diagram was written, 2 for bad input or usage (with
// several data files the good ones are still written), 1 for a failure of
// the system (a file operation that failed). Help, the version and the
// statistics of --stats go to out; a diagram sent to "-" goes to the
// process's standard output.
int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same with the arguments after the program's name.
int runBatch(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The command line checked as runBatch checks it, up to its first diagram:
// the same answers for bad options and usage, help and the version, and 0
// where runBatch would start plotting. Nothing is written to any file.
int checkBatchArguments(const std::vector<std::string>& arguments, std::ostream& out,
                        std::ostream& err);

} // namespace orivex::app
