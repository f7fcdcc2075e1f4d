#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orivex::oriconv {

// ORICONV's command line:
//   oriconv import TABLE [-o NAME.ORX] [--hemisphere lower|upper|both] [--title TEXT]
//                  [--delimiter D] [--decimal-comma] [--columns A[,B]] [--convention C]
//   oriconv export NAME.ORX [-o TABLE.csv]
//   oriconv dta OLD.DTA [-o NAME.ORX] [--hemisphere lower|upper|both]
//
// Silent on success. Every fault is one line on err, "oriconv: FILE line N:
// what is wrong" or "oriconv: --OPTION: what it accepts"; nothing is written
// unless the whole input converted. Returns the exit code: 0, 2 for bad
// input or usage, 1 for a failure of the system.
int runOriconvBatch(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);
int runOriconvBatch(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace orivex::oriconv
