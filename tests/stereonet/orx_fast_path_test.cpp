/*
 * Checks that the quick ways of reading give the same as the slow ones. One pair of tests reads
 * files line by line with and without readWellFormedDataLine and compares the two transcripts. The
 * other pair loads files of several megabytes with 1, 3 and 8 threads and compares each outcome
 * with a reference built by reading one datum after another. Both sides of a load end up in a
 * Loaded, so data taken before a fault are compared along with the fault itself. The input comes
 * from fixture folders, seeded random text, and evenly spread rows with odd lines put in at chosen
 * offsets.
 */
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <numbers>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using orivex::platform::InputFile;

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
            // The number goes out before the line is read, so a line that faults still leaves its
            // starting number in the transcript, followed by the error text.
            out << file.lineNumber() << ": ";
            DataLineRead read;
            // When the fast reader declines a line, the full reader takes over from where the file
            // stands, so declining must leave position and line number untouched. Had part of the
            // line been used up, the values or numbers from here on would differ from the
            // transcript made with fast off.
            if (!fast || !readWellFormedDataLine(file, read))
                read = readCheckedDataLine(file);
            // Seventeen significant digits tell any two different doubles apart, so even a
            // last-bit difference between the two number parsers shows in the text.
            out.precision(17);
            // The separator goes out as its character code, so a tab shows as 9 and a blank as 32.
            out << read.line.firstAngle << ' ' << read.line.secondAngle << ' '
                << read.line.directionLetter << int(read.separator) << read.line.symbolLetter
                << " -> " << file.lineNumber() << '\n';
        }
        out << "end at " << file.lineNumber() << '\n';
    } catch (const Error& error) {
        // A bad header line ends here too, since readHeaderLine is inside the try. File, line and
        // reason all enter the text, so both readers must word a fault alike.
        out << "error " << error.file() << " " << error.line() << " " << error.reason() << '\n';
    }
    return out.str();
}

// Lines of every kind the full reader takes or refuses, in random order
// and numbers, so that some of them straddle the reader's 64 KiB blocks.
std::string generatedData(unsigned seed, bool withFaults, std::size_t size = 300000) {
    std::mt19937 random(seed);
    // Cases 0 to 11 are lines the reader takes; 12 to 17 come up only when faults are asked for.
    // Plain L N lines own three of the numbers, so they are about 3 in 12 pieces of a sound file
    // and 3 in 18 of the others.
    std::uniform_int_distribution<int> kind(0, withFaults ? 17 : 11);
    // Angles past 360 are faults as well.
    std::uniform_real_distribution<double> angle(-30.0, withFaults ? 361.0 : 359.0);
    std::string text = "Lower * generated\r\n";
    char number[64];
    auto value = [&] {
        // Zero to three decimals, picked at random: 12.3456 would come out as 12, 12.3, 12.35 or
        // 12.346. Without faults the limits of -30 and 359 keep every rounded value within -360 to
        // 360.
        std::snprintf(number, sizeof number, "%.*f", static_cast<int>(random() % 4), angle(random));
        return std::string(number);
    };
    // The size is a least length: pieces are added whole, so the text can run a little past it.
    while (text.size() < size) {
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
            // The two angles may stand on different lines, so this one datum moves the line number
            // on by two.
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
            // The first blank ends the second number and the next three are read as direction
            // letter, separator and symbol letter. The datum is taken with three blanks, and L N
            // is left over as the rest of the line.
            text += value() + " " + value() + "    L N\r\n";
            break;
        case 11:
            text += value() + " " + value() + " L N \r\n";
            break;
        case 12:
            // Forty-five ones are a readable number, about 1.1e44, so it is the range of angles
            // that refuses this line and not its spelling.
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
            // Character 26 ends the data, so the datum before it still counts and nothing after it
            // is read, however much text follows.
            text += value() + " " + value() + " L N\x1a rest\r\n";
            break;
        case 17:
            text += "1e999 10 L N\r\n";
            break;
        }
    }
    return text;
}

// What loading leaves of a data file, as compared here.
struct Loaded {
    std::vector<OrientationRecord> records;
    LoadedData data;
    std::string rotated;
    // "line: reason" of the fault that ended the reading, if any.
    std::string fault;
};

// The angles are compared exactly, with no tolerance: the workers must come to the same doubles as
// the reference.
bool operator==(const OrientationRecord& a, const OrientationRecord& b) {
    return a.azimuth == b.azimuth && a.colatitude == b.colatitude && a.sense == b.sense &&
           a.pole == b.pole;
}

void expectSameLoad(const Loaded& got, const Loaded& expected) {
    EXPECT_EQ(got.fault, expected.fault);
    // Equal sizes must be settled before the loop, which indexes both vectors up to the length of
    // one. A failed ASSERT leaves this function only, so the caller still goes on to its next
    // thread count.
    ASSERT_EQ(got.records.size(), expected.records.size());
    for (std::size_t k = 0; k < got.records.size(); ++k)
        ASSERT_TRUE(got.records[k] == expected.records[k]) << "record " << k;
    EXPECT_EQ(got.data.sampleSize, expected.data.sampleSize);
    EXPECT_EQ(got.data.planeCount, expected.data.planeCount);
    EXPECT_EQ(got.data.specialCount, expected.data.specialCount);
    EXPECT_EQ(got.data.specialLeftOut, expected.data.specialLeftOut);
    for (int k = 0; k < expected.data.specialCount; ++k) {
        const SpecialDatum& a = got.data.specialData[static_cast<std::size_t>(k)];
        const SpecialDatum& b = expected.data.specialData[static_cast<std::size_t>(k)];
        EXPECT_TRUE(a.azimuth == b.azimuth && a.colatitude == b.colatitude &&
                    a.symbolLetter == b.symbolLetter && a.sense == b.sense)
            << "special " << k;
    }
    // These texts can run to megabytes; comparing them as a bool keeps a mismatch from printing
    // both.
    EXPECT_TRUE(got.rotated == expected.rotated);
}

// What loading the file leaves, the table loader for a table.
Loaded loaded(const std::string& path, const DiagramSettings& settings, bool table = false,
              const TableOptions& options = {}) {
    Loaded result;
    Diagram diagram = prepareDiagram(settings);
    MemoryRecords records;
    try {
        InputFile file(path);
        TextWriter rotated;
        // Without a rotation the writer stays empty, and the reference readers leave their rotated
        // text empty as well.
        if (settings.rotation)
            rotated = [&result](std::string_view text) { result.rotated += text; };
        if (table)
            loadTableData(file, options, diagram, records, rotated);
        else
            loadOrientationData(file, diagram, records, rotated);
    } catch (const Error& error) {
        result.fault = std::to_string(error.line()) + ": " + error.reason();
    }
    // This runs after a fault too, so the records stored before it are compared. Blocks are joined
    // in the order they are visited, which has to be the order of the file to match the reference.
    records.visitBlocks([&result](RecordBlock block) {
        result.records.insert(result.records.end(), block.begin(), block.end());
    });
    result.data = diagram.data;
    return result;
}

// The text with line put in at the start of the line that holds offset at.
std::string insertedAt(std::string text, std::size_t at, const std::string& line) {
    // Steps back until a line end stands just before the offset, or the text begins. In "ab", LF,
    // "cd", offset 4 moves back to 3, so the new line goes in before "cd". The inserted text must
    // bring its own line end, or it would run into the line that follows.
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r')
        --at;
    text.insert(at, line);
    return text;
}

// A datum taken as a diagram takes it: its line or pole, rotated, turned to
// the plot's hemisphere; ordinary data kept, special ones while there is
// room.
void takeDatum(Loaded& result, const Diagram& diagram, const DataLine& datum, char separator) {
    const DiagramSettings& settings = diagram.settings;
    LoadedDirection direction = directionOfDatum(datum, Hemisphere::Lower);
    if (diagram.rotation)
        rotateDirection(direction.azimuth, direction.colatitude, direction.sense,
                        *diagram.rotation);
    if (settings.rotation)
        result.rotated += dataLineText(rotatedDataLine(datum.directionLetter, datum.symbolLetter,
                                                       direction, settings.hemisphere),
                                       7, 2, separator);
    // The half turn comes after the rotated line is made, since rotatedDataLine is given the
    // hemisphere as an argument and expects the direction as it stands before the turn.
    if (settings.hemisphere == Hemisphere::Upper)
        direction.azimuth += std::numbers::pi;
    LoadedData& data = result.data;
    // Only symbol N counts towards sampleSize and planeCount, and every direction letter but L
    // counts as a plane: L N adds 1 and 0, P N adds 1 and 1.
    if (datum.symbolLetter == 'N') {
        ++data.sampleSize;
        data.planeCount += datum.directionLetter != 'L';
        result.records.push_back({direction.azimuth, direction.colatitude,
                                  static_cast<std::int8_t>(direction.sense),
                                  datum.directionLetter != 'L'});
    } else if (data.specialCount < maxSpecialData) {
        // The index is the count before it goes up, so the first special datum lands in slot 0,
        // and the test above keeps the index below maxSpecialData.
        data.specialData[static_cast<std::size_t>(data.specialCount++)] = {
            direction.azimuth, direction.colatitude, datum.symbolLetter,
            static_cast<std::int16_t>(direction.sense)};
    } else {
        ++data.specialLeftOut;
    }
}

// The same file read one line after another by the full reader.
Loaded readLineByLine(const std::string& path, const DiagramSettings& settings) {
    Loaded result;
    const Diagram diagram = prepareDiagram(settings);
    InputFile file(path);
    try {
        const HeaderLine header = readHeaderLine(file, 80);
        // The rotated text opens with a header line that carries the plot's hemisphere word in
        // place of the one read; mark and header text are passed on.
        if (settings.rotation)
            result.rotated = headerLineText({std::string(hemisphereWord(settings.hemisphere)),
                                             header.headerMark, header.header});
        while (!atEndOfData(file)) {
            // Taken before the read, because afterwards the file has moved on and a letter fault
            // would name a later line.
            const long line = file.lineNumber();
            const DataLineRead read = readCheckedDataLine(file);
            if (!isDirectionLetter(read.line.directionLetter))
                throw Error(path, line, "not a direction letter");
            takeDatum(result, diagram, read.line, read.separator);
        }
    } catch (const Error& error) {
        result.fault = std::to_string(error.line()) + ": " + error.reason();
    }
    return result;
}

// A table read one row after another by the table reader.
Loaded readRowByRow(const std::string& path, const DiagramSettings& settings,
                    const TableOptions& options = {}) {
    Loaded result;
    const Diagram diagram = prepareDiagram(settings);
    InputFile file(path);
    try {
        TableReader table(file, options);
        DataLine datum;
        long line = 0;
        // A table row has no separator of its own, so a blank is passed; it matters only when
        // rotated lines are made.
        while (table.next(datum, line))
            takeDatum(result, diagram, datum, ' ');
    } catch (const Error& error) {
        result.fault = std::to_string(error.line()) + ": " + error.reason();
    }
    return result;
}

// The letter fault's text is the loader's own; the line it names is
// compared.
std::string withoutLetterReason(std::string fault) {
    // Keeps the line number up to the first colon and replaces the rest: "7: X is not a direction
    // letter" becomes "7: not a direction letter", the wording readLineByLine throws. Any other
    // fault passes unchanged.
    const std::size_t at = fault.find(" is not a direction letter");
    if (at != std::string::npos)
        fault = fault.substr(0, fault.find(": ")) + ": not a direction letter";
    return fault;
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
    // Without this count, folders holding no data files would let the test pass with nothing
    // compared.
    EXPECT_GT(files, 10);
}

TEST(OrxFastPath, ReadsGeneratedDataAsTheFullReaderDoes) {
    TemporaryFolder folder;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Seeds 3, 6, 9 and 12 get faults; the other eight must be read to the end.
        const bool withFaults = seed % 3 == 0;
        writeWholeFile("GEN.ORX", generatedData(seed, withFaults));
        const std::string full = transcript("GEN.ORX", false);
        EXPECT_EQ(transcript("GEN.ORX", true), full);
        // Guards the generator: an unplanned fault would end both transcripts early, and they
        // would still agree while most of the text went unread.
        if (!withFaults) {
            EXPECT_EQ(full.find("error"), std::string::npos) << full.substr(full.size() - 200);
        }
    }
}

// Files of several megabytes are parsed a batch at a time on several
// threads; whatever they hold, and wherever it falls among the batches,
// loading gives what reading one line after another gives.
TEST(OrxFastPath, LoadingLargeFilesOnManyThreadsReadsAsLineByLine) {
    TemporaryFolder folder;
    const std::string wellFormed = [] {
        std::string text;
        char line[64];
        // Every line is 20 bytes, so the text comes to 5.6 million bytes, past the 4 MiB of the
        // first batch. For k = 1 the angles are 79.19 and 57.29, as 104729 % 9000 is 5729. The
        // products reach about 2.9e10, more than 32 bits hold, hence long long.
        for (long long k = 0; k < 280000; ++k) {
            std::snprintf(line, sizeof line, "%7.2f%7.2f %c N\r\n", (k * 7919 % 36000) / 100.0,
                          (k * 104729 % 9000) / 100.0, k % 3 == 0 ? 'P' : 'L');
            text += line;
        }
        return text;
    }();
    // Every kind of line the reader takes; a diagram refuses blanks in
    // the place of the direction letter, so those lines are mended.
    const std::string mixed = [] {
        std::string text = generatedData(5, false, 6 << 20);
        for (std::size_t at = 0; (at = text.find("    L N", at)) != std::string::npos;)
            text.replace(at, 7, " L N");
        return text;
    }();
    // Offsets round the first batch's edge (4 MiB) and in the second.
    const std::size_t mebibyte = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::string text;
        // The rotated lines are made by the workers too.
        bool rotated = false;
    };
    // The offsets land inside a line and insertedAt moves them back to its start. After an 11-byte
    // header line, 4 MiB (4194304) lies 13 bytes into a line, so text goes in at 4194291. For the
    // datum over two lines, the first line then ends before the edge and the second, bytes 4194299
    // to 4194309, lies across it.
    std::vector<Case> cases = {
        {"well-formed", "Lower * lines\r\n" + wellFormed, true},
        {"every kind of line", mixed, true},
        {"lone CR line ends", "Lower * mac\r" +
                                  [&] {
                                      std::string text = wellFormed;
                                      std::erase(text, '\n');
                                      return text;
                                  }()},
        {"no line end at the end", "Lower * cut\r\n" + wellFormed + " 12.5 30.0 L N"},
        {"character 26 midway",
         insertedAt("Lower * x\r\n" + wellFormed, 5 * mebibyte, "\x1a and anything after it\r\n")},
        {"blank lines at a batch edge",
         insertedAt("Lower * x\r\n" + wellFormed, 4 * mebibyte, "\r\n  \r\n\r\n")},
        {"a datum over two lines at a batch edge",
         insertedAt("Lower * x\r\n" + wellFormed, 4 * mebibyte - 3, " 100.0\r\n 20.0 L N\r\n")},
        {"a fault just before a batch edge",
         insertedAt("Lower * x\r\n" + wellFormed, 4 * mebibyte - 25, " 12.5 x12 L N\r\n")},
        {"a fault in the second batch",
         insertedAt("Lower * x\r\n" + wellFormed, 4 * mebibyte + 100, " 400 12 L N\r\n")},
        {"a wrong direction letter in the second batch",
         insertedAt("Lower * x\r\n" + wellFormed, 5 * mebibyte, " 10.0 20.0 Q N\r\n")},
        {"a line end cut short at the very end", "Lower * x\r\n" + wellFormed + " 12 30 L N\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWholeFile("BIG.ORX", c.text);
        DiagramSettings settings;
        if (c.rotated)
            settings.rotation = Rotation{120.0, 30.0, 45.0};
        const Loaded expected = readLineByLine("BIG.ORX", settings);
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            const ScopedExecution execution(threads);
            Loaded got = loaded("BIG.ORX", settings);
            // Only the loader's side needs this, as the reference already throws the short
            // wording.
            got.fault = withoutLetterReason(got.fault);
            expectSameLoad(got, expected);
        }
        // Past the first batch.
        EXPECT_GT(expected.data.sampleSize, 200000) << expected.fault;
    }
}

// Tables too: plain rows are parsed by the workers, every other row (quoted
// cells, comments, blank lines, faults) by the table reader, wherever it
// falls among the batches.
TEST(OrxFastPath, LoadingLargeTablesOnManyThreadsReadsAsRowByRow) {
    TemporaryFolder folder;
    const std::string rows = [] {
        std::string text;
        char line[96];
        // For k = 7 the row is 194.33,50.3,X and most other rows leave the symbol cell empty. Rows
        // average about 13.6 bytes, so all of them together pass 5 million bytes and reach the
        // second batch.
        for (long long k = 0; k < 380000; ++k) {
            std::snprintf(line, sizeof line, "%.2f,%.1f,%s\r\n", (k * 7919 % 36000) / 100.0,
                          (k * 104729 % 900) / 10.0, k % 1000 == 7 ? "X" : "");
            text += line;
        }
        return text;
    }();
    const std::string header = "trend,plunge,symbol\r\n";
    const std::size_t mebibyte = std::size_t{1} << 20;
    const std::string quotedEverywhere = [&] {
        std::string text = header;
        for (std::size_t at = 0, next; at < rows.size(); at = next) {
            // Every row ends in LF, so the search succeeds and the last row sets next to
            // rows.size(), which ends the loop. Without that last LF, npos + 1 would wrap to 0 and
            // the loop would start over.
            next = rows.find('\n', at) + 1;
            std::string row = rows.substr(at, next - at);
            const std::size_t comma = row.find(',');
            text += "\"" + row.substr(0, comma) + "\"" + row.substr(comma);
        }
        return text;
    }();
    struct Case {
        const char* name;
        std::string text;
        TableOptions options = {};
    };
    // Every 97th row a note without angles, every 89th of the set B.
    const std::string withNotes = [&] {
        std::string text = "trend,plunge,symbol,set\r\n";
        long k = 0;
        for (std::size_t at = 0, next; at < rows.size(); at = next, ++k) {
            next = rows.find('\n', at) + 1;
            // The two bytes dropped are CR and LF, so that a set cell can be added: 79.19,32.9,
            // becomes 79.19,32.9,,B for k = 1, with the symbol cell still empty.
            const std::string row = rows.substr(at, next - at - 2);
            text += k % 97 == 5 ? ",,,photo\r\n" : row + (k % 89 == 1 ? ",B\r\n" : ",A\r\n");
        }
        return text;
    }();
    // Keeps rows whose set cell is A, which leaves out both the B rows and the notes, whose set
    // cell reads photo.
    TableOptions onlyA;
    onlyA.where = {{"set", {"A"}}};
    const std::vector<Case> cases = {
        {"plain rows", "# Lower * field notes\r\n" + header + rows},
        {"a quoted row with a line end in a cell at a batch edge",
         insertedAt(header + rows, 4 * mebibyte, "\"12\",\"30\r\n\",\r\n")},
        {"comments and blank lines at a batch edge",
         insertedAt(header + rows, 4 * mebibyte - 10,
                    "# a note\r\n\r\n   \r\n\" 12.5\", 30 ,\"X\"\r\n")},
        {"a cell that is not a number in the second batch",
         insertedAt(header + rows, 4 * mebibyte + 200, "12,thirty,\r\n")},
        {"a row of too many cells", insertedAt(header + rows, 2 * mebibyte, "1,2,,\r\n")},
        {"lone CR line ends",
         [&] {
             std::string text = header + rows;
             std::erase(text, '\n');
             return text;
         }()},
        {"no line end at the end", header + rows + "12,30,"},
        {"rows without angles", withNotes},
        {"rows left out by a condition", withNotes, onlyA},
        {"quoted cells in every row", quotedEverywhere},
        {"more cells than a row keeps on the stack",
         [&] {
             // 40 columns, the angles in the last two.
             std::string text;
             for (int k = 0; k < 38; ++k)
                 text += "note" + std::to_string(k) + ",";
             text += header;
             // The bound is tested against a row's start, so the last row is copied whole. The 38
             // commas put before each row line its cells up with trend, plunge and symbol in the
             // header.
             for (std::size_t at = 0, next; at < rows.size() / 2; at = next) {
                 next = rows.find('\n', at) + 1;
                 text += std::string(38, ',') + rows.substr(at, next - at);
             }
             return text;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWholeFile("BIG.CSV", c.text);
        DiagramSettings settings;
        // The reference does not depend on the thread count, so it is read once for each case and
        // serves all three loads.
        const Loaded expected = readRowByRow("BIG.CSV", settings, c.options);
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            const ScopedExecution execution(threads);
            expectSameLoad(loaded("BIG.CSV", settings, true, c.options), expected);
        }
        // Past the first batch.
        EXPECT_GT(expected.data.sampleSize, 150000) << expected.fault;
    }
}
