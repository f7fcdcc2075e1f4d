#include "requests/data_input.h"
#include "requests/plot_request.h"
#include "requests/stats_request.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/load_data.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace stereonet;

namespace {

namespace fs = std::filesystem;

const fs::path fold = fs::path(SAMPLES_DIR) / "FOLD.ORX";

// A FIFO in folder that a thread of its own fills with bytes, once.
class FilledFifo {
  public:
    FilledFifo(const fs::path& path, std::string bytes) : path_(path) {
        // A reader that stops early must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        ::mkfifo(path.c_str(), 0600);
        writer_ = std::thread([path, bytes = std::move(bytes)] {
            std::ofstream out(path, std::ios::binary);
            out << bytes;
        });
    }
    ~FilledFifo() { writer_.join(); }
    std::string path() const { return path_.string(); }

  private:
    fs::path path_;
    std::thread writer_;
};

// TMPDIR pointed at folder while it lives.
class SpoolFolder {
  public:
    explicit SpoolFolder(const fs::path& folder) {
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~SpoolFolder() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> previous_;
};

// The statistics text without its first line, the file's name.
std::string figures(const FileStatistics& statistics) {
    const std::string text = statisticsText(statistics);
    return text.substr(text.find('\n'));
}

DiagramSettings levelsSettings() {
    DiagramSettings settings;
    settings.contourLevels = defaultContourLevels();
    return settings;
}

std::string fileWithData(int count) {
    std::string text = "Lower * changing\r\n";
    for (int k = 0; k < count; ++k)
        text += "  " + std::to_string(k % 360) + ".0  " + std::to_string(k % 90) + ".0 L N\r\n";
    return text;
}

} // namespace

// What can be read once only (here a FIFO) is spooled: in memory below the
// limit, else into a temporary file read again at every pass, which leaves
// nothing in the temporary folder. The figures and the diagram are those
// of the same data in an ordinary file.
TEST(DataInput, AFifoIsSpooledAndGivesTheFiguresOfTheFile) {
    TemporaryFolder folder(false);
    const fs::path spools = folder / "spools";
    fs::create_directory(spools);
    SpoolFolder tmpdir(spools);
    const FileStatistics expected = statisticsOfDataFile(fold.string(), levelsSettings(), 3);
    for (const std::uint64_t limit : {~std::uint64_t{0}, std::uint64_t{0}}) {
        SCOPED_TRACE(limit);
        {
            FilledFifo fifo(folder / "fifo", readWholeFile(fold));
            DataInput input(fifo.path(), limit);
            EXPECT_EQ(input.streamed(), limit == 0);
            EXPECT_EQ(input.size(), fs::file_size(fold));
            EXPECT_TRUE(fs::is_empty(spools));
        }
        fs::remove(folder / "fifo");
        {
            FilledFifo fifo(folder / "fifo", readWholeFile(fold));
            const FileStatistics spooled =
                statisticsOfDataFile(fifo.path(), levelsSettings(), 3, std::nullopt, {}, limit);
            EXPECT_EQ(figures(spooled), figures(expected));
        }
        fs::remove(folder / "fifo");
        {
            BatchPlot plot;
            plot.settings.contourLevels = defaultContourLevels();
            plot.dataPath = fold.string();
            plot.outputPath = (folder / "file.plt").string();
            plot.matrixPath = (folder / "file.mtx").string();
            plotDiagramFile(plot);
            FilledFifo fifo(folder / "fifo", readWholeFile(fold));
            plot.dataPath = fifo.path();
            plot.outputPath = (folder / "fifo.plt").string();
            plot.matrixPath = (folder / "fifo.mtx").string();
            plot.streamedFileSize = limit;
            plotDiagramFile(plot);
            EXPECT_EQ(readWholeFile(folder / "fifo.plt"), readWholeFile(folder / "file.plt"));
        }
        fs::remove(folder / "fifo");
        EXPECT_TRUE(fs::is_empty(spools));
    }
}

// A FIFO without line ends stops at the longest line, named by its path,
// after at most a megabyte of it was taken.
TEST(DataInput, AFifoWithoutLineEndsStopsAtTheLongestLine) {
    TemporaryFolder folder(false);
    SpoolFolder tmpdir(folder.path());
    for (const std::uint64_t limit : {~std::uint64_t{0}, std::uint64_t{0}}) {
        FilledFifo fifo(folder / "endless", "Lower * x\r\n" + std::string(8 << 20, '7'));
        try {
            statisticsOfDataFile(fifo.path(), levelsSettings(), 3, std::nullopt, {}, limit);
            ADD_FAILURE() << "no failure";
        } catch (const Error& error) {
            EXPECT_EQ(error.file(), fifo.path());
            EXPECT_EQ(error.line(), 2);
            EXPECT_EQ(error.reason(), "a line longer than 65536 characters");
        }
    }
}

// A file read again at every pass that grows, shrinks or is rewritten
// between passes or during one is reported as changed, never counted.
TEST(DataInput, AFileThatChangesWhileItIsReadIsReported) {
    TemporaryFolder folder(false);
    const fs::path data = folder / "DATA.ORX";
    const std::string text = fileWithData(20000);
    enum class Change { None, Grow, Shrink, Remove };
    for (const Change change : {Change::None, Change::Grow, Change::Shrink, Change::Remove}) {
        for (const bool duringFirstPass : {true, false}) {
            SCOPED_TRACE(static_cast<int>(change) * 2 + duringFirstPass);
            writeWholeFile(data, text);
            DataInput input(data.string(), 0);
            ASSERT_TRUE(input.streamed());
            Diagram diagram = prepareDiagram(levelsSettings());
            DiscardingSink discarded;
            auto makeChange = [&] {
                if (change == Change::Grow)
                    std::ofstream(data, std::ios::app) << "  1.0  2.0 L N\r\n";
                else if (change == Change::Shrink)
                    fs::resize_file(data, text.size() / 2 + 3);
                else if (change == Change::Remove)
                    fs::remove(data);
            };
            try {
                loadOrientationData(input.file(), diagram, discarded);
                if (duringFirstPass)
                    makeChange();
                input.checkUnchanged();
                EXPECT_EQ(diagram.data.sampleSize, 20000);
                const Diagram loaded = diagram;
                DataFileRecords again = input.laterPasses(loaded, std::nullopt);
                long counted = 0;
                bool changed = false;
                again.forEachBlock([&](RecordBlock block) {
                    if (!duringFirstPass && !changed) {
                        changed = true;
                        makeChange();
                    }
                    counted += static_cast<long>(block.size());
                });
                EXPECT_EQ(change, Change::None);
                EXPECT_EQ(counted, 20000);
            } catch (const Error& error) {
                EXPECT_NE(change, Change::None);
                EXPECT_EQ(std::string(error.what()), data.string() + ": changed while it was read");
            }
        }
    }
}
