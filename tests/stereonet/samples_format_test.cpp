/*
 * Reads the .ORX files lying directly in the samples directory into a header and data lines,
 * writes these back to text and requires the result to equal the whole file exactly. On the way,
 * the values of each datum are checked against one another.
 */
#include "stereonet/diagram/settings.h"
#include "stereonet/formats/orx_format.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

// A strike with a direction letter parallel to it leaves the side of dip open.
bool letterDecidesTheSide(double strike, char letter) {
    double compass = letter == 'N' ? 0.0 : letter == 'E' ? 90.0 : letter == 'S' ? 180.0 : 270.0;
    // The remainder by 180 treats both ends of the strike line alike: strike 180 with N gives 180,
    // remainder 0, so false, while strike 45 with E gives 45, so true.
    double apart = std::fmod(std::fabs(strike - compass), 180.0);
    return apart != 0.0;
}

} // namespace

TEST(Samples, AreWrittenAsTheProgramsWriteDataFiles) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLES_DIR)) {
        if (entry.path().extension() != ".ORX")
            continue;
        ++files;
        std::string name = entry.path().filename().string();
        InputFile in(entry.path().string());
        HeaderLine header = readHeaderLine(in, 72);
        EXPECT_TRUE(hemisphereOfWord(header.hemisphere)) << name;
        EXPECT_EQ(header.headerMark, " * ") << name;
        std::string rewritten = headerLineText(header);
        int data = 0;
        while (!atEndOfData(in)) {
            DataLine line = readDataLine(in).line;
            ++data;
            rewritten += dataLineText(line, 6, 1, ' ');
            if (std::string("NESW").find(line.directionLetter) != std::string::npos) {
                EXPECT_TRUE(letterDecidesTheSide(line.firstAngle, line.directionLetter))
                    << name << " datum " << data;
            }
            if (header.hemisphere != "Both ") {
                EXPECT_GE(line.secondAngle, 0.0) << name << " datum " << data;
            }
        }
        EXPECT_GE(data, 30) << name;
        EXPECT_EQ(rewritten, readWholeFile(entry.path())) << name;
    }
    // Without this floor a directory with no matching files would pass, since the loop would have
    // checked nothing.
    EXPECT_GE(files, 4);
}
