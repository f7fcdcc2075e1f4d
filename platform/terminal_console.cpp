/*
 * Runs the 80 x 25 console on a curses terminal. Output goes to the model alone; paint copies it
 * to the terminal when a key must be waited for or a pause begins. Keys pass from get_wch through
 * queueKey into pending_, and readKey hands them out one code at a time; readLine builds on it.
 * Waits for a key are cut into 100 ms slices, so an interrupt or a resize is noticed soon.
 */
#include "platform/terminal_console.h"

#include "platform/cp437.h"
#include "platform/process.h"

#include <clocale>
#include <cstdio>
#include <curses.h>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace orivex::platform {

namespace {

// Not null while curses holds the terminal. It is outside the class because the restorer is a
// plain function with no object to ask.
SCREEN* terminalScreen = nullptr;

void restoreCurses() {
    if (terminalScreen) {
        endwin();
        terminalScreen = nullptr;
    }
}

bool largeEnough() {
    return COLS >= screenColumns && LINES >= screenRows;
}

// The scan codes the old keyboard gave for the extended keys.
int scanCodeOf(int key) {
    switch (key) {
    case KEY_UP:
        return 72;
    case KEY_DOWN:
        return 80;
    case KEY_LEFT:
        return 75;
    case KEY_RIGHT:
        return 77;
    case KEY_HOME:
        return 71;
    case KEY_END:
        return 79;
    case KEY_PPAGE:
        return 73;
    case KEY_NPAGE:
        return 81;
    case KEY_IC:
        return 82;
    case KEY_DC:
        return 83;
    default:
        // F1 to F10 run without gaps: F3 gives 59 + 2 = 61.
        if (key >= KEY_F(1) && key <= KEY_F(10))
            return 59 + (key - KEY_F(1));
        return -1;
    }
}

} // namespace

TerminalConsole::TerminalConsole() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        failWith("starting", "standard input and output must be a terminal");
    // Set before newterm, because ncursesw takes the character encoding from the locale.
    std::setlocale(LC_ALL, "");
    // The frame characters, and characters typed beyond ASCII, travel as
    // UTF-8; in the C locale or an 8-bit one ncursesw would drop them.
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // newterm returns null for an unknown terminal, where initscr would end the program itself.
    terminalScreen = newterm(nullptr, stdout, stdin);
    if (!terminalScreen)
        failWith("starting", "the terminal type (TERM) is not known");
    set_term(terminalScreen);
    setTerminalRestorer(restoreCurses);
    // Every screen is written at fixed positions.
    char* placeCursor = tigetstr("cup");
    if (placeCursor == nullptr || placeCursor == reinterpret_cast<char*>(-1))
        failWith("starting", "the terminal type (TERM) cannot place the cursor");
    cbreak();
    noecho();
    // With nonl Enter arrives as a carriage return; queueKey takes that and the newline.
    nonl();
    keypad(stdscr, TRUE);
    // Milliseconds to wait after Esc for the rest of a function key's sequence.
    set_escdelay(25);
    installInterruptHandlers();
    waitForSize();
    paint();
}

TerminalConsole::~TerminalConsole() {
    restoreTerminal();
}

void TerminalConsole::paint() {
    if (!largeEnough())
        return;
    // erase, unlike clear, lets refresh send only the cells that changed.
    erase();
    for (int row = 1; row <= screenRows; ++row) {
        std::string text = model_.row(row);
        for (int column = 1; column <= screenColumns; ++column) {
            wchar_t wide[2] = {static_cast<wchar_t>(
                                   unicodeFromCp437(static_cast<unsigned char>(text[column - 1]))),
                               0};
            // Control codes would move the cursor or show as two characters, so they become
            // blanks.
            if (wide[0] < 32)
                wide[0] = ' ';
            cchar_t cell;
            setcchar(&cell, wide, model_.bright(column, row) ? A_BOLD : A_NORMAL, 0, nullptr);
            mvadd_wch(row - 1, column - 1, &cell);
        }
    }
    // The model's cursor may stand past the last column; 81 is shown at 80.
    int column = model_.cursorColumn() > screenColumns ? screenColumns : model_.cursorColumn();
    move(model_.cursorRow() - 1, column - 1);
    refresh();
}

void TerminalConsole::waitForSize() {
    // get_wch handles a resize by updating COLS and LINES, so this test sees the new size.
    while (!largeEnough()) {
        erase();
        std::string line = "ORIVEX needs a terminal of 80 x 25; this one has " +
                           std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
        if (programName() != "ORIVEX")
            line.replace(0, 6, programName());
        mvaddnstr(0, 0, line.c_str(), COLS);
        refresh();
        setWaitingForKey(true);
        timeout(100);
        wint_t character = 0;
        int result = get_wch(&character);
        setWaitingForKey(false);
        if (interruptRequested())
            endInterrupted();
        // Typed ahead to a prompt the user saw before the window shrank:
        // taken once the screen is back.
        if (result != ERR && !(result == KEY_CODE_YES && character == KEY_RESIZE))
            queueKey(result, character);
    }
}

void TerminalConsole::queueKey(int result, unsigned int character) {
    // Key codes and characters share numbers: 259 is KEY_UP as a key code but the letter U+0103 as
    // a character.
    if (result == KEY_CODE_YES) {
        int key = static_cast<int>(character);
        if (key == KEY_ENTER) {
            pending_.push_back(keyEnter);
        } else if (key == KEY_BACKSPACE) {
            pending_.push_back(keyBackspace);
        } else if (int scan = scanCodeOf(key); scan >= 0) {
            // An extended key is two codes, so Up becomes 0, 72.
            pending_.push_back(0);
            pending_.push_back(scan);
        }
        return;
    }
    // A NUL (Ctrl-Space) is no key: as a 0 it would start an extended key
    // and swallow the key after it.
    if (character == 0)
        return;
    if (character == '\n' || character == '\r') {
        pending_.push_back(keyEnter);
        return;
    }
    if (character == 127) {
        pending_.push_back(keyBackspace);
        return;
    }
    if (unsigned char byte = cp437FromUnicode(character); byte != 0)
        pending_.push_back(byte);
}

int TerminalConsole::readKey() {
    // Typed-ahead keys are handed out without painting again.
    if (pending_.empty()) {
        paint();
        timeout(100);
    }
    while (pending_.empty()) {
        setWaitingForKey(true);
        if (interruptRequested()) {
            setWaitingForKey(false);
            endInterrupted();
        }
        wint_t character = 0;
        int result = get_wch(&character);
        setWaitingForKey(false);
        if (interruptRequested())
            endInterrupted();
        if (result == ERR)
            continue;
        if (result == KEY_CODE_YES && character == KEY_RESIZE) {
            waitForSize();
            paint();
            continue;
        }
        queueKey(result, character);
    }
    int key = pending_.front();
    pending_.pop_front();
    return key;
}

std::string TerminalConsole::readLine(int maxLength) {
    std::string line;
    for (;;) {
        int key = readKey();
        if (key == 0) {
            // Takes the scan code that queueKey stored with the 0; otherwise the 72 of Up would be
            // read as the letter H.
            readKey();
            continue;
        }
        if (key == keyEnter)
            break;
        if (key == keyBackspace) {
            if (!line.empty()) {
                line.pop_back();
                model_.moveTo(model_.cursorColumn() - 1, model_.cursorRow());
                model_.write(" ");
                model_.moveTo(model_.cursorColumn() - 1, model_.cursorRow());
            }
            continue;
        }
        // The length counts CP437 bytes, one for each character; at the limit only Enter and
        // Backspace still have an effect.
        if (key < 32 || static_cast<int>(line.size()) >= maxLength)
            continue;
        line += static_cast<char>(key);
        model_.write(std::string(1, static_cast<char>(key)));
    }
    model_.write("\n");
    return line;
}

void TerminalConsole::waitMilliseconds(int milliseconds) {
    // Painted first so that the pause shows what was written before it.
    paint();
    napms(milliseconds);
}

} // namespace orivex::platform
