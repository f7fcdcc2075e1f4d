#pragma once

#include "platform/screen_buffer.h"
#include "apps/orivex/parameter_form.h"
#include "apps/orivex/parameters.h"
#include "apps/orivex/plot_context.h"

#include <initializer_list>
#include <string>
#include <utility>

// The parameter form on an in-memory screen, started from the built-in
// defaults with FOLD.ORX as the data file.
struct FormOnScreen {
    FormOnScreen() {
        orivex::app::applyDefaultParameters(p);
        orivex::app::deriveNumericParameters(p);
        p.dataFileName = "FOLD.ORX";
    }
    FormOnScreen(const FormOnScreen&) = delete;
    FormOnScreen& operator=(const FormOnScreen&) = delete;

    // Types the title line and the keys; true when the form was left with
    // Execute, false when it was still waiting for a key.
    bool run(const std::string& keys, const std::string& title = "") {
        screen.typeLine(title);
        screen.typeKeys(keys);
        try {
            orivex::app::editDiagramParameters(context);
            return true;
        } catch (const orivex::platform::ScriptExhausted&) {
            return false;
        }
    }

    orivex::platform::ScreenBuffer screen;
    orivex::app::PlotContext context{screen};
    orivex::app::DiagramParameters& p = context.parameters;
};

// An 80-column row with each text placed from its column.
inline std::string line(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string row(80, ' ');
    for (const auto& [column, text] : parts)
        row.replace(column - 1, text.size(), text);
    return row;
}

// A bright mask with 'B' at the given columns.
inline std::string brightAt(std::initializer_list<int> columns) {
    std::string mask(80, ' ');
    for (int column : columns)
        mask[column - 1] = 'B';
    return mask;
}

inline std::string dots(int count) {
    return std::string(count, '.');
}

inline const std::string blankLine = std::string(80, ' ');
