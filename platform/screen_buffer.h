#pragma once

#include "platform/console.h"

#include <array>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace orivex::platform {

// Raised when a test's key or line script runs out: the code under test
// asked for more input than the test gave it.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The in-memory console for tests: an 80 x 25 grid of characters with their
// intensity, fed from a script of keys and lines.
class ScreenBuffer : public Console {
  public:
    ScreenBuffer();

    // Script: every character of keys is one key; "\r" is Enter.
    void typeKeys(std::string_view keys);
    void typeKey(int key);
    void typeLine(std::string line);
    bool scriptEmpty() const { return keys_.empty() && lines_.empty(); }

    // The row as 80 characters, blanks where nothing was written.
    std::string row(int row) const;
    // Characters from (column, row), length of them.
    std::string text(int column, int row, int length) const;
    bool bright(int column, int row) const;
    // A row with 'B' at bright cells and ' ' elsewhere.
    std::string brightMask(int row) const;
    // All 25 rows joined with '\n', trailing blanks removed: for failure messages.
    std::string dump() const;
    // Milliseconds the code waited in all.
    long waitedMilliseconds() const { return waited_; }

    void clearScreen() override;
    void moveTo(int column, int row) override;
    void clearToEndOfRow() override;
    void write(std::string_view text) override;
    void setHighIntensity(bool on) override { high_ = on; }
    int readKey() override;
    std::string readLine(int maxLength) override;
    void waitMilliseconds(int milliseconds) override { waited_ += milliseconds; }
    int cursorColumn() const override { return column_; }
    int cursorRow() const override { return row_; }

  private:
    struct Cell {
        char character = ' ';
        bool bright = false;
    };
    void newLine();

    std::array<std::array<Cell, screenColumns>, screenRows> cells_{};
    std::deque<int> keys_;
    std::deque<std::string> lines_;
    int column_ = 1;
    int row_ = 1;
    bool high_ = false;
    long waited_ = 0;
};

} // namespace orivex::platform
