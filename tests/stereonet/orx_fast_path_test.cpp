#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace stereonet;

namespace {

namespace fs = std::filesystem;

// Everything a reader leaves of a data file: every line read with the line
// number before and after it, and the fault that ended it, if any.
std::string transcript(const std::string& path, bool fast) {
    std::ostringstream out;
    InputFile file(path);
    try {
        readHeaderLine(file, 80);
        while (!atEndOfData(file)) {
            out << file.lineNumber() << ": ";
            DataLineRead read;
            if (!fast || !readWellFormedDataLine(file, read))
                read = readCheckedDataLine(file);
            out.precision(17);
            out << read.line.firstAngle << ' ' << read.line.secondAngle << ' '
                << read.line.directionLetter << int(read.separator) << read.line.symbolLetter
                << " -> " << file.lineNumber() << '\n';
        }
        out << "end at " << file.lineNumber() << '\n';
    } catch (const Error& error) {
        out << "error " << error.file() << " " << error.line() << " " << error.reason() << '\n';
    }
    return out.str();
}

// Lines of every kind the full reader takes or refuses, in random order
// and numbers, so that some of them straddle the reader's 64 KiB blocks.
std::string generatedData(unsigned seed, bool withFaults) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> kind(0, withFaults ? 17 : 11);
    // Angles past 360 are faults as well.
    std::uniform_real_distribution<double> angle(-30.0, withFaults ? 361.0 : 359.0);
    std::string text = "Lower * generated\r\n";
    char number[64];
    auto value = [&] {
        std::snprintf(number, sizeof number, "%.*f", static_cast<int>(random() % 4), angle(random));
        return std::string(number);
    };
    while (text.size() < 300000) {
        switch (kind(random)) {
        case 0:
        case 1:
        case 2:
            text += " " + value() + "  " + value() + " L N\r\n";
            break;
        case 3:
            text += value() + "\t" + value() + "\tP\tN\n";
            break;
        case 4:
            text += "  " + value() + " " + value() + " e a\r";
            break;
        case 5:
            text += value() + " " + value() + " W X trailing words\r\n";
            break;
        case 6:
            text += value() + "\r\n   " + value() + " S N\r\n";
            break;
        case 7:
            text += "\r\n\n  \t \r\n";
            break;
        case 8:
            text += "+" + std::to_string(random() % 300) + ".5 -" + std::to_string(random() % 90) +
                    " L N\n";
            break;
        case 9:
            text += value() + "e0 ." + std::to_string(random() % 100) + " LxN\r\n";
            break;
        case 10:
            text += value() + " " + value() + "    L N\r\n";
            break;
        case 11:
            text += value() + " " + value() + " L N \r\n";
            break;
        case 12:
            text += std::string(45, '1') + " 10 L N\r\n";
            break;
        // Faults end the file's reading; each is reported as it stands.
        case 13:
            text += value() + " x12 L N\r\n";
            break;
        case 14:
            text += value() + " " + value() + " L\r\n";
            break;
        case 15:
            text += value() + " " + value() + "\r\n";
            break;
        case 16:
            text += value() + " " + value() + " L N\x1a rest\r\n";
            break;
        case 17:
            text += "1e999 10 L N\r\n";
            break;
        }
    }
    return text;
}

} // namespace

TEST(OrxFastPath, ReadsEveryFixtureAsTheFullReaderDoes) {
    int files = 0;
    for (const fs::path& folder : {fs::path(TEST_DATA_DIR), fs::path(SAMPLES_DIR)})
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (extension != ".orx")
                continue;
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(transcript(entry.path().string(), true),
                      transcript(entry.path().string(), false));
            ++files;
        }
    EXPECT_GT(files, 10);
}

TEST(OrxFastPath, ReadsGeneratedDataAsTheFullReaderDoes) {
    TemporaryFolder folder;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const bool withFaults = seed % 3 == 0;
        writeWholeFile("GEN.ORX", generatedData(seed, withFaults));
        const std::string full = transcript("GEN.ORX", false);
        EXPECT_EQ(transcript("GEN.ORX", true), full);
        if (!withFaults) {
            EXPECT_EQ(full.find("error"), std::string::npos) << full.substr(full.size() - 200);
        }
    }
}
