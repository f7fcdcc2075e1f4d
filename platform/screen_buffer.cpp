/*
 * Plays the console in memory: writes land in a grid of cells, and reads take from two separate
 * queues, one of keys and one of lines. Positions are counted from 1 and the grid from 0, hence
 * the subtractions. A read from an empty queue throws ScriptExhausted with the screen's text, so a
 * test stops instead of waiting.
 */
#include "platform/screen_buffer.h"

#include <algorithm>

namespace orivex::platform {

ScreenBuffer::ScreenBuffer() {
    clearScreen();
}

void ScreenBuffer::typeKeys(std::string_view keys) {
    for (char c : keys)
        keys_.push_back(static_cast<unsigned char>(c));
}

void ScreenBuffer::typeKey(int key) {
    keys_.push_back(key);
}

void ScreenBuffer::typeLine(std::string line) {
    lines_.push_back(std::move(line));
}

std::string ScreenBuffer::row(int row) const {
    return text(1, row, screenColumns);
}

std::string ScreenBuffer::text(int column, int row, int length) const {
    std::string result;
    if (row < 1 || row > screenRows)
        return result;
    // Columns off the screen are skipped, so the result can be shorter than length: 5 characters
    // from column 79 give 2.
    for (int c = column; c < column + length && c <= screenColumns; ++c)
        if (c >= 1)
            result += cells_[row - 1][c - 1].character;
    return result;
}

bool ScreenBuffer::bright(int column, int row) const {
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns)
        return false;
    return cells_[row - 1][column - 1].bright;
}

std::string ScreenBuffer::brightMask(int row) const {
    std::string mask;
    for (int c = 1; c <= screenColumns; ++c)
        mask += bright(c, row) ? 'B' : ' ';
    return mask;
}

std::string ScreenBuffer::dump() const {
    std::string all;
    for (int r = 1; r <= screenRows; ++r) {
        std::string line = row(r);
        // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        all += line + '\n';
    }
    return all;
}

void ScreenBuffer::clearScreen() {
    for (auto& line : cells_)
        line.fill(Cell{});
    column_ = 1;
    row_ = 1;
}

void ScreenBuffer::moveTo(int column, int row) {
    column_ = std::clamp(column, 1, screenColumns);
    row_ = std::clamp(row, 1, screenRows);
}

void ScreenBuffer::clearToEndOfRow() {
    for (int c = column_; c <= screenColumns; ++c)
        cells_[row_ - 1][c - 1] = Cell{};
}

void ScreenBuffer::newLine() {
    column_ = 1;
    if (row_ < screenRows) {
        ++row_;
        return;
    }
    // On the last row the screen scrolls: the top row moves to the bottom and is blanked, while
    // row_ stays.
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
    cells_.back().fill(Cell{});
}

void ScreenBuffer::write(std::string_view text) {
    for (char c : text) {
        if (c == '\n') {
            newLine();
            continue;
        }
        if (c == '\r') {
            column_ = 1;
            continue;
        }
        // The wrap waits for the next character. After 80 characters column_ is 81 on the same
        // row, so a full bottom row does not scroll by itself, and a line feed then moves down one
        // row only.
        if (column_ > screenColumns)
            newLine();
        cells_[row_ - 1][column_ - 1] = Cell{c, high_};
        ++column_;
    }
}

int ScreenBuffer::readKey() {
    if (keys_.empty())
        throw ScriptExhausted("key script ran out; screen:\n" + dump());
    int key = keys_.front();
    keys_.pop_front();
    return key;
}

std::string ScreenBuffer::readLine(int maxLength) {
    if (lines_.empty())
        throw ScriptExhausted("line script ran out; screen:\n" + dump());
    std::string line = lines_.front();
    lines_.pop_front();
    if (static_cast<int>(line.size()) > maxLength)
        line.resize(maxLength);
    // The line is echoed as cut to maxLength, as if typed at the cursor.
    write(line);
    newLine();
    return line;
}

} // namespace orivex::platform
