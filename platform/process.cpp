#include "platform/process.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <unistd.h>

namespace {

// The state below is touched by signal handlers, so it is plain storage:
// fixed-size paths, atomics and a function pointer.
constexpr int guardSlots = 16;
constexpr int guardPathLength = 4096;
std::array<std::array<char, guardPathLength>, guardSlots> guardedPaths{};
std::array<std::atomic<bool>, guardSlots> guardUsed{};

volatile std::sig_atomic_t interruptFlag = 0;
volatile std::sig_atomic_t waitingForKey = 0;
volatile std::sig_atomic_t interruptsHeld = 0;
void (*terminalRestorer)() = nullptr;

std::string& nameStorage() {
    static std::string name = "ORIVEX";
    return name;
}

void eraseGuardedFiles() {
    for (int i = 0; i < guardSlots; ++i)
        if (guardUsed[i].load())
            ::unlink(guardedPaths[i].data());
}

extern "C" void onInterrupt(int) {
    interruptFlag = 1;
    if (waitingForKey || interruptsHeld)
        return;
    if (terminalRestorer)
        terminalRestorer();
    eraseGuardedFiles();
    ::_exit(130);
}

} // namespace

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
    throw ProgramExit{2, programName() + ": " + what + ": " + why + "\n", true};
}

void failWithErrno(const std::string& what) {
    failWith(what, std::strerror(errno));
}

void endInterrupted() {
    throw ProgramExit{130, "", false};
}

ScratchFileGuard::ScratchFileGuard(std::string path) : path_(std::move(path)) {
    if (path_.size() >= guardPathLength)
        return;
    for (int i = 0; i < guardSlots; ++i) {
        bool expected = false;
        if (guardUsed[i].load())
            continue;
        std::memcpy(guardedPaths[i].data(), path_.c_str(), path_.size() + 1);
        if (guardUsed[i].compare_exchange_strong(expected, true)) {
            slot_ = i;
            return;
        }
    }
}

ScratchFileGuard::~ScratchFileGuard() {
    erase();
}

void ScratchFileGuard::erase() {
    if (path_.empty())
        return;
    ::unlink(path_.c_str());
    release();
}

void ScratchFileGuard::release() {
    if (slot_ >= 0)
        guardUsed[slot_].store(false);
    slot_ = -1;
    path_.clear();
}

void installInterruptHandlers() {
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
        terminalRestorer = nullptr;
        restore();
    }
}

ProgramExit programEndOf(const std::exception& failure) {
    return {2, programName() + ": " + failure.what() + "\n", true};
}

int runProgram(const std::string& name, const std::function<void()>& body) {
    setProgramName(name);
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
