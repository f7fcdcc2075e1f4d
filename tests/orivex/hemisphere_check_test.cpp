/*
 * Checks checkDataFileHemisphere, which lets a data file pass by its first word or ends the
 * program by throwing ProgramExit. On a refusal the same message must be found twice: drawn on the
 * in-memory screen and carried by the exception.
 */
#include "apps/orivex/main_cycle.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orivex::app::checkDataFileHemisphere;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;

using namespace stereonet;

TEST(OrxFormatHemisphereCheck, AcceptsTheThreeWordsOnly) {
    for (const char* word : {"Upper", "Lower", "Both "}) {
        ScreenBuffer screen;
        EXPECT_NO_THROW(checkDataFileHemisphere(screen, {word, " * ", "x"})) << word;
        // Accepting a word draws nothing: the dump holds blanks and line feeds alone.
        EXPECT_EQ(screen.dump().find_first_not_of(" \n"), std::string::npos) << word;
    }
}

TEST(OrxFormatHemisphereCheck, AnyOtherWordEndsTheProgramWithTheMessage) {
    const std::vector<std::string> message = {
        "",
        "",
        "**ERROR**  Input data file and this version of ORIVEX are inconsistent.",
        "",
        "      Check that the version of the program ORIPREP used to prepare",
        "         the data file and this version of ORIVEX are the same!",
    };
    // The match is exact in case and width: "Both" without its trailing blank is refused.
    for (const char* word : {"Both*", "Both", "lower", "UPPER", "", "Bothx"}) {
        ScreenBuffer screen;
        try {
            checkDataFileHemisphere(screen, {word, " * ", "x"});
            ADD_FAILURE() << "accepted " << word;
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 0) << word;
            EXPECT_FALSE(end.toStandardError) << word;
            std::string report;
            for (const auto& line : message)
                report += line + "\n";
            EXPECT_EQ(end.message, report) << word;
        }
        // Screen rows count from 1, message from 0; blanks fill each row to 80 columns.
        for (int row = 1; row <= 6; ++row)
            EXPECT_EQ(screen.row(row),
                      message[row - 1] + std::string(80 - message[row - 1].size(), ' '))
                << word << " row " << row;
    }
}
