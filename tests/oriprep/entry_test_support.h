#pragma once

#include "apps/oriprep/entry_context.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "support/test_files.h"

#include <string>

// A screen buffer on which an interrupt arrives once the key script is
// used up, as the terminal console reports Ctrl-C during a key wait.
class InterruptedScreen : public orivex::platform::ScreenBuffer {
  public:
    int readKey() override {
        if (scriptEmpty())
            throw orivex::platform::ProgramExit{130, "", false};
        return orivex::platform::ScreenBuffer::readKey();
    }
};

// A data file with a header open for writing in a fresh current directory,
// as the set-up leaves it, with the given data lines already in it.
template <typename Screen = orivex::platform::ScreenBuffer> struct OpenDataFile {
    explicit OpenDataFile(const std::string& hemisphere = "Lower", const std::string& data = "") {
        writeWholeFile(folder / "TEST.ORX", crlf(hemisphere + " * Test\n") + crlf(data));
        context.fileName = "TEST.ORX";
        context.dataFilePath = "TEST.ORX";
        context.hemisphere = hemisphere;
        context.headerMark = " * ";
        context.header = "Test";
        context.lowerBound = hemisphere == "Both " ? -90.0 : 0.0;
        for (char c : data)
            context.dataCount += c == '\n';
        context.dataFile.openForAppending("TEST.ORX");
    }
    // What the file holds now.
    std::string contents() {
        if (context.dataFile.isOpen())
            context.dataFile.flush();
        return readWholeFile(folder / "TEST.ORX");
    }
    // The data lines, without the header line.
    std::string data() {
        std::string all = contents();
        return all.substr(all.find('\n') + 1);
    }

    TemporaryFolder folder;
    Screen screen;
    orivex::oriprep::EntryContext context{screen};
    orivex::oriprep::MenuState menu;
};

// n data lines "  k.0  10.0 L N" for k = 1 to n (plain newlines).
inline std::string numberedLines(int n, int from = 1) {
    std::string lines;
    for (int k = from; k < from + n; ++k) {
        std::string angle = std::to_string(k) + ".0";
        lines += std::string(6 - angle.size(), ' ') + angle + "  10.0 L N\n";
    }
    return lines;
}
