#pragma once

#include "platform/process.h"
#include "requests/refusal.h"
#include "stereonet/core/errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace orivex::batch {

// What the batch commands of the programs share: one line for every fault,
// after the program's name, and an exit code of 2 for bad input or usage, 1
// for a failure of the system.

constexpr int badInput = 2;
constexpr int systemFailure = 1;

// "FILE line N: reason", or "CONTEXT: reason" for a fault at no line.
std::string errorLine(const stereonet::Error& error);
// A program end's message (possibly over lines) on one line.
std::string exitLine(const orivex::platform::ProgramExit& end);

// Carries out a step; a fault is told in its one line after "program: " and
// decides the exit code. subject names the file of a fault that names none.
// The line is shown through printableText.
int exitCodeOf(std::string_view program, const std::string& subject, std::ostream& err,
               const std::function<void()>& step);

// A stream whose lines reach out through printableText, a line at a time:
// the standard error of the batch commands, so that no message shows a
// control character of a file name or an argument raw.
class PrintableLines : private std::streambuf, public std::ostream {
  public:
    explicit PrintableLines(std::ostream& out);
    ~PrintableLines() override;

  private:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

    std::ostream& out_;
    std::string line_;
};

} // namespace orivex::batch
