#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace orivex::platform {

// How a program ends. Every end goes through here: an orderly end with its
// exit code (0), a failure of a file or device operation (2), a graphics
// start-up failure (1), an interruption (130). The end unwinds to
// runProgram, which restores the terminal first and then prints the
// message that belongs to the end.
struct ProgramExit : std::exception {
    ProgramExit() = default;
    ProgramExit(int code, std::string text, bool toError)
        : exitCode(code), message(std::move(text)), toStandardError(toError) {}
    const char* what() const noexcept override { return message.c_str(); }

    int exitCode = 0;
    // Printed after the terminal is restored: to standard error for a
    // failure, to standard output for an orderly end with a report.
    std::string message;
    bool toStandardError = false;
};

// A failed file operation, as the file layer reports it: the operation
// ("writing X.MTX"), the file it failed on and why, with the system's error
// code. what() is "OPERATION: WHY" through printableText, without any
// program's name: each program puts its own before it (runProgram:
// "ORIVEX: ...", exit code 2; the batch commands: "orivex: ...", exit code
// 1; Python: an OSError).
class FileError : public std::system_error {
  public:
    FileError(std::error_code code, std::string operation, std::string path, std::string reason);
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string operation_;
    std::string path_;
    std::string reason_;
    std::string text_;
};

// A file operation on path failed: throws FileError with errno's code and
// text, or with the reason given.
[[noreturn]] void failFileOperation(const std::string& operation, const std::string& path);
[[noreturn]] void failFileOperation(const std::string& operation, const std::string& path,
                                    std::errc code, const std::string& reason);

// Text fit to be shown on a terminal: each control character (C0, DEL and
// the C1 characters U+0080 to U+009F) and each byte that is not part of a
// UTF-8 character becomes \xHH, so that a file name can name a file in a
// message but never move the cursor, retitle the window or recolour the
// screen. Other characters stay as they are.
std::string printableText(std::string_view text);

// The name that starts failure lines: "ORIVEX", "ORIPREP", "ORICONV".
void setProgramName(std::string name);
const std::string& programName();

// An orderly end; lines, if any, are shown on the restored terminal.
[[noreturn]] void endProgram(int exitCode, std::vector<std::string> reportLines = {});
// A failed file or device operation, or bad input in a data or configuration
// file: "PROGRAM: what: why" on standard error, exit code 2. what and why
// are shown through printableText.
[[noreturn]] void failWith(const std::string& what, const std::string& why);
// failWith with the text of errno.
[[noreturn]] void failWithErrno(const std::string& what);
// Ctrl-C, Ctrl-backslash, SIGTERM or SIGHUP noticed while waiting for a key.
[[noreturn]] void endInterrupted();

// Files erased when the program ends in any way but an orderly one, and by
// the guard's destructor: scratch files, files half written.
class ScratchFileGuard {
  public:
    explicit ScratchFileGuard(std::string path);
    ~ScratchFileGuard();
    ScratchFileGuard(const ScratchFileGuard&) = delete;
    ScratchFileGuard& operator=(const ScratchFileGuard&) = delete;
    // Erases the file now and stops guarding it.
    void erase();
    // Stops guarding the file and leaves it where it is (it has been
    // renamed into place or is meant to stay).
    void release();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int slot_ = -1;
};

// The paths a signal would erase now, as the handler reads them.
std::vector<std::string> guardedFilePaths();

// A write beyond the file-size limit (ulimit -f) fails with EFBIG and is
// reported as any failed write, instead of SIGXFSZ ending the program
// silently with its files half written. Every program calls this first.
void ignoreFileSizeSignal();

// Signals. installInterruptHandlers makes Ctrl-C, Ctrl-backslash (SIGQUIT),
// SIGTERM and SIGHUP end the program alike: while it waits for a key
// (inKeyWait), the console notices the request and calls endInterrupted, so
// the program unwinds as usual; at any other moment the handler restores the terminal, erases the
// guarded files and exits with 130 at once.
void installInterruptHandlers();
bool interruptRequested();
void setWaitingForKey(bool waiting);
// While one lives, an interruption at any moment is only noted, as in a key
// wait, and the next key wait ends the program: for a screen that holds
// finished data it writes when it is interrupted, and that always comes
// back to a key wait soon.
class InterruptsHeldForKeyWait {
  public:
    InterruptsHeldForKeyWait();
    ~InterruptsHeldForKeyWait();
    InterruptsHeldForKeyWait(const InterruptsHeldForKeyWait&) = delete;
    InterruptsHeldForKeyWait& operator=(const InterruptsHeldForKeyWait&) = delete;
};

// The terminal restorer, set by the terminal console while it owns the screen.
void setTerminalRestorer(void (*restore)());
void restoreTerminal();

// The end a failure thrown as an exception comes to (bad input in a file
// the program reads, reported by the library): "PROGRAM: what" on standard
// error, exit code 2.
ProgramExit programEndOf(const std::exception& failure);

// Runs a program body and turns every end into an exit code: prints the
// end's message after restoring the terminal.
int runProgram(const std::string& name, const std::function<void()>& body);

} // namespace orivex::platform
