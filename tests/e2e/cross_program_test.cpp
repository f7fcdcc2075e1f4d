#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Files written by ORIPREP and ORICONV (their golden outputs) plot in ORIVEX:
// every ordinary datum is counted, the hemisphere word is read.
TEST(CrossProgram, OrivexPlotsWhatOriprepAndOriconvWrote) {
    struct Case {
        const char* golden;
        const char* sampleSize;
    } cases[] = {{"prep_session_new.ORX", " 4"},
                 {"prep_session_edited.ORX", nullptr},
                 {"conv_legacy.ORX", " 3"}};
    for (const auto& c : cases) {
        TemporaryFolder folder(false);
        std::filesystem::copy_file(testData(c.golden), folder / "FIELD.ORX");
        TerminalSession orivex("orivex", folder.path());
        ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << c.golden;
        orivex.type("field\r");
        ASSERT_TRUE(answerParameterForm(orivex, "opfse")) << c.golden << "\n" << orivex.screen();
        ASSERT_TRUE(
            orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?", 10000))
            << c.golden << "\n"
            << orivex.screen();
        orivex.type("n");
        EXPECT_EQ(orivex.waitForExit(), 0) << c.golden;
        std::string plot = readWholeFile(folder / "COM2.PLT");
        EXPECT_NE(plot.find("LBLower\x03LB Hemisphere Input Data"), std::string::npos) << c.golden;
        if (c.sampleSize) {
            EXPECT_NE(plot.find(std::string("LBSample Size = \x03LB") + c.sampleSize + "\x03"),
                      std::string::npos)
                << c.golden;
        }
        EXPECT_EQ(readWholeFile(folder / "FIELD.ORX"), readWholeFile(testData(c.golden)));
    }
}
