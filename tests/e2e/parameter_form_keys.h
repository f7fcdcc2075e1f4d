#pragma once

#include "support/terminal_session.h"

#include <string>
#include <string_view>

// Answers ORIVEX's parameter form once the data file is taken: the title
// line, then the selection keys ("e" executes with the values shown).
inline bool answerParameterForm(TerminalSession& orivex, std::string_view keys = "e",
                                std::string_view title = "") {
    if (!orivex.waitForTextAt(16, 8, "On the line below enter the title for the diagram:"))
        return false;
    orivex.type(std::string(title) + "\r");
    if (!orivex.waitForTextAt(48, 24, "ENTER SELECTION :"))
        return false;
    orivex.type(keys);
    return true;
}
