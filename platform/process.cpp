/*
 * Ends a program in a controlled way, whether by return, exception or signal. Failures and orderly
 * ends are thrown and unwind to runProgram, which restores the terminal, erases the files still
 * guarded and turns the end into an exit code. A signal outside a key wait does the same work in
 * onInterrupt without unwinding. Both ways share the guard slots and the terminal restorer, which
 * ScratchFileGuard and the console fill in beforehand.
 */
#include "platform/process.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <unistd.h>

namespace orivex::platform {

namespace {

// The state below is touched by signal handlers, so it is plain storage:
// fixed-size paths of atomic characters, atomics and a function pointer.
//
// A guard's slot is claimed, then its path written, then marked ready: the
// handler erases only a ready slot's path. Each claim also moves the slot's
// generation on, and the handler takes a path only when the slot was ready
// and of the same generation both before and after it read the path (the
// reading of a sequence lock), so a slot released and claimed again by
// another thread meanwhile is never taken with a torn path.
constexpr int guardSlots = 16;
constexpr int guardPathLength = 4096;
constexpr std::uint32_t slotFree = 0;
constexpr std::uint32_t slotClaimed = 1;
constexpr std::uint32_t slotReady = 2;
constexpr std::uint32_t slotStatusMask = 3;
constexpr std::uint32_t slotGeneration = 4;

// The low two bits of state hold the status, the rest counts generations. From 0, a claim gives 5,
// ready 6, release 4, and the next claim 9, so a reused slot never shows its earlier ready value
// until the counter wraps.
struct GuardSlot {
    std::atomic<std::uint32_t> state{slotFree};
    std::array<std::atomic<char>, guardPathLength> path{};
};
std::array<GuardSlot, guardSlots> guardSlotTable{};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<char>::is_always_lock_free,
              "the signal handler reads the slots without locks");

// Copies slot's path into buffer when it is ready throughout; false otherwise.
bool readGuardedPath(const GuardSlot& slot, char* buffer) {
    const std::uint32_t before = slot.state.load(std::memory_order_acquire);
    if ((before & slotStatusMask) != slotReady)
        return false;
    int length = 0;
    for (; length < guardPathLength - 1; ++length) {
        buffer[length] = slot.path[length].load(std::memory_order_relaxed);
        if (buffer[length] == '\0')
            break;
    }
    buffer[length] = '\0';
    // Keeps the second load of the state after the loads of the path. Comparing the whole word
    // checks status and generation at once.
    std::atomic_thread_fence(std::memory_order_acquire);
    return slot.state.load(std::memory_order_relaxed) == before;
}

volatile std::sig_atomic_t interruptFlag = 0;
volatile std::sig_atomic_t waitingForKey = 0;
// A count and not a flag, so that holds may nest.
volatile std::sig_atomic_t interruptsHeld = 0;
void (*terminalRestorer)() = nullptr;

std::string& nameStorage() {
    static std::string name = "ORIVEX";
    return name;
}

void eraseGuardedFiles() {
    char path[guardPathLength];
    for (const GuardSlot& slot : guardSlotTable)
        if (readGuardedPath(slot, path))
            ::unlink(path);
}

extern "C" void onInterrupt(int) {
    // Set before the return below, so that a key wait can find the request through
    // interruptRequested.
    interruptFlag = 1;
    if (waitingForKey || interruptsHeld)
        return;
    if (terminalRestorer)
        terminalRestorer();
    // _exit runs no destructors, so the guards would not erase their files themselves.
    eraseGuardedFiles();
    ::_exit(130);
}

} // namespace

std::string printableText(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    auto escape = [&](unsigned char byte) {
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        // The length of the UTF-8 character that starts here, 0 for none:
        // overlong forms, surrogates and code points past U+10FFFF are none.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (byte >= 0xc2 && byte <= 0xdf) {
            length = 2;
            code = byte & 0x1f;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            length = 3;
            code = byte & 0x0f;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            length = 4;
            code = byte & 0x07;
        }
        // The length is checked first, so a character cut off by the end of the text is never read
        // past it.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        // Bytes c3 a9 give code e9 and are kept. Bytes c2 9b give 9b, a C1 control, and are
        // refused; e0 80 80 gives 0, an overlong form. Overlong forms of two bytes are already out
        // because lead bytes start at c2.
        whole = whole && !(length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) &&
                !(length == 4 && (code < 0x10000 || code > 0x10ffff)) &&
                !(code >= 0x80 && code <= 0x9f);
        if (!whole) {
            // Only the first byte is escaped and the scan resumes at the next one, so c3 followed
            // by the letter A becomes \xc3A and the letter survives.
            escape(byte);
            ++i;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

void setProgramName(std::string name) {
    nameStorage() = std::move(name);
}

const std::string& programName() {
    return nameStorage();
}

void endProgram(int exitCode, std::vector<std::string> reportLines) {
    std::string message;
    for (const auto& line : reportLines)
        message += line + "\n";
    throw ProgramExit{exitCode, message, false};
}

void failWith(const std::string& what, const std::string& why) {
    throw ProgramExit{
        2, programName() + ": " + printableText(what) + ": " + printableText(why) + "\n", true};
}

FileError::FileError(std::error_code code, std::string operation, std::string path,
                     std::string reason)
    : std::system_error(code), operation_(std::move(operation)), path_(std::move(path)),
      reason_(std::move(reason)), text_(printableText(operation_) + ": " + printableText(reason_)) {
}

void failFileOperation(const std::string& operation, const std::string& path) {
    // Saved first, because the calls that build the exception may change errno.
    const int error = errno;
    throw FileError(std::error_code(error, std::generic_category()), operation, path,
                    std::strerror(error));
}

void failFileOperation(const std::string& operation, const std::string& path, std::errc code,
                       const std::string& reason) {
    throw FileError(std::make_error_code(code), operation, path, reason);
}

void failWithErrno(const std::string& what) {
    failWith(what, std::strerror(errno));
}

void endInterrupted() {
    throw ProgramExit{130, "", false};
}

std::vector<std::string> guardedFilePaths() {
    std::vector<std::string> paths;
    char path[guardPathLength];
    for (const GuardSlot& slot : guardSlotTable)
        if (readGuardedPath(slot, path))
            paths.emplace_back(path);
    return paths;
}

// When the path does not fit with its closing zero, or every slot is taken, slot_ stays -1: the
// destructor still erases the file, but a signal or runProgram does not know of it.
ScratchFileGuard::ScratchFileGuard(std::string path) : path_(std::move(path)) {
    if (path_.size() >= guardPathLength)
        return;
    for (int i = 0; i < guardSlots; ++i) {
        GuardSlot& slot = guardSlotTable[i];
        std::uint32_t state = slot.state.load(std::memory_order_relaxed);
        if ((state & slotStatusMask) != slotFree)
            continue;
        const std::uint32_t claimed = ((state & ~slotStatusMask) + slotGeneration) | slotClaimed;
        // Fails when another thread has claimed the slot since the load above; the search then
        // goes on with the next slot.
        if (!slot.state.compare_exchange_strong(state, claimed, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            continue;
        for (std::size_t k = 0; k <= path_.size(); ++k)
            slot.path[k].store(path_.c_str()[k], std::memory_order_relaxed);
        // The release order makes the path visible to a reader that sees the slot ready.
        slot.state.store((claimed & ~slotStatusMask) | slotReady, std::memory_order_release);
        slot_ = i;
        return;
    }
}

ScratchFileGuard::~ScratchFileGuard() {
    erase();
}

void ScratchFileGuard::erase() {
    if (path_.empty())
        return;
    ::unlink(path_.c_str());
    // Released after the unlink, so a signal between the two still finds the path.
    release();
}

// Clearing the status bits keeps the generation for the next claim. The emptied path turns a later
// erase, the destructor's included, into a no-op.
void ScratchFileGuard::release() {
    if (slot_ >= 0) {
        GuardSlot& slot = guardSlotTable[slot_];
        const std::uint32_t state = slot.state.load(std::memory_order_relaxed);
        slot.state.store(state & ~slotStatusMask, std::memory_order_release);
    }
    slot_ = -1;
    path_.clear();
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void installInterruptHandlers() {
    ignoreFileSizeSignal();
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // A second interruption waits for the first to finish ending the program.
    for (int signal : signals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = 0;
    // SIGQUIT (Ctrl-backslash) too: left to its default, it would dump the
    // program and leave the terminal unusable and the scratch files behind.
    for (int signal : signals)
        sigaction(signal, &action, nullptr);
}

bool interruptRequested() {
    return interruptFlag != 0;
}

void setWaitingForKey(bool waiting) {
    waitingForKey = waiting ? 1 : 0;
}

InterruptsHeldForKeyWait::InterruptsHeldForKeyWait() {
    interruptsHeld = interruptsHeld + 1;
}

InterruptsHeldForKeyWait::~InterruptsHeldForKeyWait() {
    interruptsHeld = interruptsHeld - 1;
}

void setTerminalRestorer(void (*restore)()) {
    terminalRestorer = restore;
}

void restoreTerminal() {
    if (terminalRestorer) {
        auto restore = terminalRestorer;
        // Cleared before the call, so a repeated restoreTerminal does nothing.
        terminalRestorer = nullptr;
        restore();
    }
}

ProgramExit programEndOf(const std::exception& failure) {
    return {2, programName() + ": " + printableText(failure.what()) + "\n", true};
}

int runProgram(const std::string& name, const std::function<void()>& body) {
    setProgramName(name);
    ignoreFileSizeSignal();
    try {
        body();
        restoreTerminal();
        return 0;
    } catch (const ProgramExit& end) {
        restoreTerminal();
        eraseGuardedFiles();
        if (!end.message.empty()) {
            std::FILE* stream = end.toStandardError ? stderr : stdout;
            std::fputs(end.message.c_str(), stream);
            std::fflush(stream);
        }
        return end.exitCode;
    } catch (const std::exception& error) {
        restoreTerminal();
        eraseGuardedFiles();
        const ProgramExit end = programEndOf(error);
        std::fputs(end.message.c_str(), stderr);
        std::fflush(stderr);
        return end.exitCode;
    }
}

} // namespace orivex::platform
