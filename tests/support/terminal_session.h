#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One of the built programs, started in a pseudo-terminal of 80 x 25 and
// read through a terminal emulator, for end-to-end runs. Every wait has a
// time-out, so a program that hangs fails the test instead of blocking it.
class TerminalSession {
  public:
    // program is "orivex", "oriprep" or "oriconv" from the build folder;
    // it runs in folder with TERM=xterm and the extra environment given.
    // The pseudo-terminal may start smaller than 80 x 25 (columns, rows);
    // the emulator that reads it stays 80 x 25.
    TerminalSession(const std::string& program, const std::filesystem::path& folder,
                    std::vector<std::pair<std::string, std::string>> environment = {},
                    int columns = 80, int rows = 25);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Sends the bytes as typed keys ("\r" is Enter).
    void type(std::string_view keys);
    // Waits until text appears anywhere on the screen.
    bool waitForText(std::string_view text, int timeoutMilliseconds = 5000);
    // Waits until the screen shows text at (column, row), counted from 1.
    bool waitForTextAt(int column, int row, std::string_view text, int timeoutMilliseconds = 5000);
    // Row 1 to 25 as 80 characters (UTF-8 for characters beyond ASCII).
    std::string row(int row);
    bool bright(int column, int row);
    std::string screen();
    // Everything the program wrote to the terminal, raw.
    const std::string& output() const { return output_; }
    // The exit code, or -1 when the program has not ended in time; a program
    // ended by a signal gives 128 + the signal.
    int waitForExit(int timeoutMilliseconds = 5000);
    void sendSignal(int signal);
    // Gives the pseudo-terminal another size, as a user resizing the window.
    void resize(int columns, int rows);
    // Reads what the program has written so far, for at most the given time.
    void pump(int timeoutMilliseconds);

  private:
    std::string cellText(int column, int row);

    int master_ = -1;
    int pid_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
    void* terminal_ = nullptr;
    void* screen_ = nullptr;
    std::string output_;
};
