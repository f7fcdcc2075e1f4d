/*
 * Keeps one status line on standard error up to date by returning to its start, erasing it and
 * writing it anew. The clock starts at construction, update decides whether a redraw is due, and
 * the destructor erases what was drawn, so the object should go out of scope before other terminal
 * output begins.
 */
#include "requests/progress_line.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine(std::string what)
    : what_(std::move(what)), terminal_(isatty(STDERR_FILENO) == 1), start_(Clock::now()),
      shownAt_(start_) {}

ProgressLine::~ProgressLine() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, std::uint64_t count) {
    if (!terminal_)
        return;
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The first wait also keeps the divisor below at one second or more: 3,000,000 items after 2
    // seconds give 1.5 million data/s.
    if (seconds < 1.0 || (shown_ && now - shownAt_ < std::chrono::milliseconds(200)))
        return;
    shown_ = true;
    shownAt_ = now;
    const double rate = static_cast<double>(count) / seconds / 1e6;
    if (total > 0)
        std::fprintf(stderr, "\r\033[Korivex: %s: %3.0f %% (%.1f million data/s)", what_.c_str(),
                     100.0 * static_cast<double>(done) / static_cast<double>(total), rate);
    else
        std::fprintf(stderr, "\r\033[Korivex: %s: %.1f million data (%.1f million data/s)",
                     what_.c_str(), static_cast<double>(count) / 1e6, rate);
    std::fflush(stderr);
}
