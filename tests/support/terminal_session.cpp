#include "support/terminal_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace {

using Clock = std::chrono::steady_clock;

int elapsedSince(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string utf8(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

} // namespace

TerminalSession::TerminalSession(const std::string& program, const std::filesystem::path& folder,
                                 std::vector<std::pair<std::string, std::string>> environment,
                                 int columns, int rows) {
    std::string path = std::string(BUILD_DIR) + "/" + program;
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0)
        throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::setenv("TERM", "xterm", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    terminal_ = vt;
    screen_ = vs;
}

TerminalSession::~TerminalSession() {
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0)
        ::close(master_);
    if (terminal_)
        vterm_free(static_cast<VTerm*>(terminal_));
}

void TerminalSession::type(std::string_view keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void TerminalSession::pump(int timeoutMilliseconds) {
    auto start = Clock::now();
    for (;;) {
        int left = timeoutMilliseconds - elapsedSince(start);
        struct pollfd fd {
            master_, POLLIN, 0
        };
        int ready = ::poll(&fd, 1, left > 0 ? left : 0);
        if (ready <= 0)
            return;
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        output_.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(static_cast<VTerm*>(terminal_), buffer, static_cast<std::size_t>(n));
        // Keep reading while output flows; return once it pauses.
        timeoutMilliseconds = elapsedSince(start) + 20;
    }
}

std::string TerminalSession::cellText(int column, int row) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(static_cast<VTermScreen*>(screen_), pos, &cell);
    if (cell.chars[0] == 0)
        return " ";
    return utf8(cell.chars[0]);
}

std::string TerminalSession::row(int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text += cellText(column, row);
    return text;
}

bool TerminalSession::bright(int column, int row) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(static_cast<VTermScreen*>(screen_), pos, &cell);
    return cell.attrs.bold != 0;
}

std::string TerminalSession::screen() {
    std::string all;
    for (int r = 1; r <= 25; ++r)
        all += row(r) + "\n";
    return all;
}

bool TerminalSession::waitForText(std::string_view text, int timeoutMilliseconds) {
    auto start = Clock::now();
    for (;;) {
        if (screen().find(text) != std::string::npos)
            return true;
        int left = timeoutMilliseconds - elapsedSince(start);
        if (left <= 0)
            return false;
        pump(left < 50 ? left : 50);
    }
}

bool TerminalSession::waitForTextAt(int column, int row, std::string_view text,
                                    int timeoutMilliseconds) {
    auto start = Clock::now();
    for (;;) {
        // Columns count characters, which may take several bytes each.
        std::string fromColumn;
        for (int c = column; c <= 80; ++c)
            fromColumn += cellText(c, row);
        if (fromColumn.compare(0, text.size(), text) == 0)
            return true;
        int left = timeoutMilliseconds - elapsedSince(start);
        if (left <= 0)
            return false;
        pump(left < 50 ? left : 50);
    }
}

int TerminalSession::waitForExit(int timeoutMilliseconds) {
    if (ended_)
        return exitCode_;
    auto start = Clock::now();
    for (;;) {
        pump(20);
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pump(50);
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (elapsedSince(start) > timeoutMilliseconds)
            return -1;
    }
}

void TerminalSession::sendSignal(int signal) {
    ::kill(pid_, signal);
}

void TerminalSession::resize(int columns, int rows) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel tells the program with SIGWINCH.
    ::ioctl(master_, TIOCSWINSZ, &size);
}
