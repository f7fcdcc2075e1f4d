#pragma once

#include <string>
#include <string_view>

namespace orivex::platform {

// Key codes as the programs see them: printable characters as themselves,
// Enter as 13, Backspace as 8, Escape as 27. An extended key (arrows,
// function keys) arrives as two codes, 0 and then its scan code.
constexpr int keyEnter = 13;
constexpr int keyBackspace = 8;
constexpr int keyEscape = 27;

// The 80 x 25 text console. Positions are (column, row) counted from 1 at
// the top left. Text is 8-bit, in code page 437; the terminal maps the
// characters above 127 to Unicode.
class Console {
  public:
    virtual ~Console() = default;

    virtual void clearScreen() = 0;
    virtual void moveTo(int column, int row) = 0;
    virtual void clearToEndOfRow() = 0;
    // Writes at the cursor and advances it; '\n' moves to column 1 of the
    // next row, and writing below row 25 scrolls the screen up.
    virtual void write(std::string_view text) = 0;
    virtual void setHighIntensity(bool on) = 0;
    // One key without echo.
    virtual int readKey() = 0;
    // One line with echo and editing (Backspace), at most maxLength
    // characters, ended by Enter; the cursor goes to the next row.
    virtual std::string readLine(int maxLength) = 0;
    virtual void waitMilliseconds(int milliseconds) = 0;

    virtual int cursorColumn() const = 0;
    virtual int cursorRow() const = 0;

    void writeAt(int column, int row, std::string_view text) {
        moveTo(column, row);
        write(text);
    }
    void clearRow(int row, int fromColumn = 1) {
        moveTo(fromColumn, row);
        clearToEndOfRow();
    }
};

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

} // namespace orivex::platform
