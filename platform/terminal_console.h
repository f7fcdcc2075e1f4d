#pragma once

#include "platform/screen_buffer.h"

#include <deque>

namespace orivex::platform {

// The real console: an ncursesw terminal of at least 80 x 25. What the
// program writes is kept in an 80 x 25 model and painted whole before every
// wait, so a terminal that was too small, or resized, is repainted exactly.
class TerminalConsole : public Console {
  public:
    // Takes over the terminal; ends the program through failWith when
    // standard input is not a terminal or the terminal cannot be used.
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void clearScreen() override { model_.clearScreen(); }
    void moveTo(int column, int row) override { model_.moveTo(column, row); }
    void clearToEndOfRow() override { model_.clearToEndOfRow(); }
    void write(std::string_view text) override { model_.write(text); }
    void setHighIntensity(bool on) override { model_.setHighIntensity(on); }
    int readKey() override;
    std::string readLine(int maxLength) override;
    void waitMilliseconds(int milliseconds) override;
    int cursorColumn() const override { return model_.cursorColumn(); }
    int cursorRow() const override { return model_.cursorRow(); }

  private:
    void paint();
    // Waits, showing one line, until the terminal has 80 x 25; keys typed
    // meanwhile are queued.
    void waitForSize();
    // Adds the codes of one key read by get_wch to the keys not yet taken.
    void queueKey(int result, unsigned int character);

    ScreenBuffer model_;
    // Keys read but not yet taken by the program, in the order typed.
    std::deque<int> pending_;
};

} // namespace orivex::platform
