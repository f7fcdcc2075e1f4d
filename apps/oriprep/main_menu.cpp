#include "apps/oriprep/main_menu.h"

#include "apps/oriprep/entry_field.h"
#include "apps/oriprep/entry_screens.h"
#include "apps/oriprep/file_editor.h"
#include "apps/oriprep/file_setup.h"
#include "ui/field_input.h"

#include <string>

using orivex::ui::readChoiceKey;

using orivex::platform::Console;

namespace orivex::oriprep {

using namespace stereonet;

namespace {

void drawMainMenu(Console& console) {
    console.clearScreen();
    console.writeAt(1, 4, "Input can be either linear or planar data.");
    console.writeAt(1, 5, "Linear data are entered as azimuth and plunge.");
    console.writeAt(1, 6, "Planar data are entered either as strike, dip and approximate");
    console.write(" direction of dip");
    console.writeAt(1, 7, "                            OR as azimuth and dip.");
    console.writeAt(1, 8, "Special data can be entered to represent particular");
    console.write(" directions or surfaces");
    console.writeAt(1, 9, "(e.g. lineation, bedding etc.). These can be entered as");
    console.write(" either linear or planar");
    console.writeAt(1, 10, "data and can be plotted either as poles, using special");
    console.write(" symbols, or as great");
    console.writeAt(1, 11, "circles.");
    struct Choice {
        int row;
        const char* text;
        const char* key;
    };
    const Choice choices[] = {
        {12, "Linear data .......................... ", "1"},
        {13, "Planar data (strike and dip) ......... ", "2"},
        {14, "Planar data (azimuth and dip) ........ ", "3"},
        {15, "Special Directions ................... ", "4"},
        {16, "Special Surfaces (strike and dip) .... ", "5"},
        {17, "Special Surfaces (azimuth and dip) ... ", "6"},
        {18, "Edit the file ........................ ", "E"},
        {19, "Terminate data entry ................. ", "T"},
    };
    for (const Choice& choice : choices) {
        console.writeAt(20, choice.row, choice.text);
        showKeyLetter(console, 59, choice.row, choice.key);
    }
    console.writeAt(20, 21, "Enter your selection .................");
}

} // namespace

void mainMenu(EntryContext& context) {
    Console& console = context.console;
    MenuState menu;
    std::string note;
    for (;;) {
        drawMainMenu(console);
        if (!note.empty())
            console.writeAt(1, 23, note);
        note.clear();
        console.moveTo(59, 21);
        char key = readChoiceKey(console, "123456ET");
        switch (key) {
        case '1':
            enterLinearOrAzimuthData(context, menu, 'L');
            break;
        case '2':
            enterStrikeData(context, menu);
            break;
        case '3':
            enterLinearOrAzimuthData(context, menu, 'P');
            break;
        case '4':
            enterSpecialLinearOrAzimuthData(context, menu, 'L');
            break;
        case '5':
            enterSpecialStrikeData(context, menu);
            break;
        case '6':
            enterSpecialLinearOrAzimuthData(context, menu, 'P');
            break;
        case 'E':
            if (!editFile(context, menu))
                note = scratchFileInUseNote;
            break;
        default:
            return;
        }
    }
}

bool askForAnotherFile(Console& console) {
    console.clearScreen();
    console.writeAt(19, 12, "Do you want to prepare another file? (Y/N) ");
    console.write("\n");
    console.moveTo(62, 12);
    return readChoiceKey(console, "YN") == 'Y';
}

void runOriprep(EntryContext& context) {
    Console& console = context.console;
    console.clearScreen();
    console.writeAt(22, 12, "ORIPREP - data entry for orientation diagrams");
    console.waitMilliseconds(1000);
    for (;;) {
        setUpDataFile(context);
        mainMenu(context);
        context.dataFile.close();
        if (!askForAnotherFile(console))
            return;
    }
}

} // namespace orivex::oriprep
