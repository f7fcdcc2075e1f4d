#include "platform/files.h"
#include "requests/plot_request.h"
#include "requests/stats_request.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/load_data.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

namespace fs = std::filesystem;

struct Output {
    std::vector<std::string> report;
    std::string plot;
    std::string matrix;
    std::string rotated;
};

// cairo numbers its surfaces through the life of the process: two figures
// made in one test differ in those names alone.
std::string withoutSurfaceNumbers(const std::string& figure) {
    static const std::regex surface("surface[0-9]+");
    return std::regex_replace(figure, surface, "surface");
}

// One diagram of the pipeline, with the data held in memory or read again
// at every pass.
Output plotted(const fs::path& data, const std::string& extension, Figure figure, bool streamed) {
    TemporaryFolder folder;
    BatchPlot plot;
    plot.dataPath = data.string();
    plot.settings.figure = figure;
    plot.settings.contourLevels = defaultContourLevels();
    plot.settings.rotation = Rotation{20.0, 10.0, 75.0};
    plot.device = extension == "svg" ? BatchDevice::Figure : BatchDevice::Plotter;
    plot.outputPath = (folder / ("out." + extension)).string();
    plot.rotatedPath = (folder / "ROT.ORX").string();
    if (figure == Figure::Contoured)
        plot.matrixPath = (folder / "M.MTX").string();
    plot.streamedFileSize = streamed ? 0 : ~std::uint64_t{0};
    Output output;
    output.report = plotDiagramFile(plot);
    output.plot = withoutSurfaceNumbers(readWholeFile(plot.outputPath));
    output.rotated = readWholeFile(*plot.rotatedPath);
    if (plot.matrixPath)
        output.matrix = readWholeFile(*plot.matrixPath);
    return output;
}

} // namespace

// A large file is read again at every pass instead of held in memory; what
// is drawn, reported and written is the same byte for byte.
TEST(StreamedPlot, ReadingTheFileAgainGivesTheSameDiagram) {
    TemporaryFolder folder;
    writeWholeFile(folder / "FIELD.CSV", "strike,dip\r\n120,30\r\n130,35\r\n300,80\r\n10,5\r\n");
    struct Case {
        fs::path data;
        std::string extension;
        Figure figure;
    };
    const Case cases[] = {
        {fs::path(SAMPLES_DIR) / "FOLD.ORX", "plt", Figure::Contoured},
        {fs::path(SAMPLES_DIR) / "SYMBOLS.ORX", "plt", Figure::Scatter},
        {fs::path(SAMPLES_DIR) / "LINEAT.ORX", "svg", Figure::GreatCircles},
        {fs::path(SAMPLES_DIR) / "FOLD.ORX", "svg", Figure::Contoured},
        {folder / "FIELD.CSV", "plt", Figure::Contoured},
    };
    for (const Case& c : cases) {
        const Output held = plotted(c.data, c.extension, c.figure, false);
        const Output streamed = plotted(c.data, c.extension, c.figure, true);
        EXPECT_FALSE(held.plot.empty()) << c.data;
        EXPECT_EQ(streamed.plot, held.plot) << c.data << " " << c.extension;
        EXPECT_EQ(streamed.report, held.report) << c.data;
        EXPECT_EQ(streamed.matrix, held.matrix) << c.data;
        EXPECT_EQ(streamed.rotated, held.rotated) << c.data;
    }
}

TEST(StreamedPlot, StatisticsOfAFileReadAgainAreThoseOfTheDataHeld) {
    for (const char* name : {"FOLD.ORX", "SYMBOLS.ORX", "BOTH.ORX"}) {
        const std::string path = (fs::path(SAMPLES_DIR) / name).string();
        DiagramSettings settings;
        settings.contourLevels = defaultContourLevels();
        const FileStatistics held =
            statisticsOfDataFile(path, settings, 3, std::nullopt, {}, ~std::uint64_t{0});
        const FileStatistics streamed =
            statisticsOfDataFile(path, settings, 3, std::nullopt, {}, 0);
        EXPECT_EQ(statisticsText(streamed), statisticsText(held)) << name;
    }
}

// Over several batches of the tensor's chunks (262,144 records), the sums the
// loading makes are those of the data held, to the last bit.
TEST(StreamedPlot, StatisticsOfALargeFileReadAgainAreThoseOfTheDataHeld) {
    TemporaryFolder folder;
    std::string text = "Lower * generated\r\n";
    for (int k = 0; k < 300000; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "%7.2f%7.2f L N\r\n", (k * 37 % 36000) / 100.0,
                      (k * 13 % 9000) / 100.0);
        text += line;
    }
    writeWholeFile(folder / "LARGE.ORX", text);
    const std::string path = (folder / "LARGE.ORX").string();
    DiagramSettings settings;
    settings.contourLevels = defaultContourLevels();
    const FileStatistics held =
        statisticsOfDataFile(path, settings, 3, std::nullopt, {}, ~std::uint64_t{0});
    const FileStatistics streamed = statisticsOfDataFile(path, settings, 3, std::nullopt, {}, 0);
    EXPECT_EQ(statisticsJson({streamed}), statisticsJson({held}));
    // And those of the library's own passes over the data in memory.
    Diagram diagram = prepareDiagram(settings);
    MemoryRecords records;
    InputFile data(path);
    loadOrientationData(data, diagram, records);
    FileStatistics library = held;
    library.statistics = dataStatistics(diagram, records, 3);
    EXPECT_EQ(statisticsJson({library}), statisticsJson({held}));
}
