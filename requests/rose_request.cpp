/*
 * Counts the directions in one data file into a rose, writes it as a figure and formats its
 * statistics as text. The loader feeds RoseSink, which keeps counters instead of records; whether
 * the data are planes or lines is known only after the load, so plotRoseFile picks the matching
 * counter then. Its checks of kind and bin width also follow the load but precede the opening of
 * the output, so a refused request does not touch the output file. roseStatisticsLines needs
 * nothing but the returned result.
 */
#include "requests/rose_request.h"

#include "requests/data_input.h"
#include "requests/refusal.h"

#include "devices/rose_figure.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/load_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

using orivex::devices::ReplacementSink;
using orivex::devices::RoseFigure;
using orivex::devices::StandardOutputSink;
using orivex::devices::writeRoseFigure;

using orivex::platform::ReplacementFile;

using namespace stereonet;

namespace {

// Trend leaves the switch for the final return, so every path yields a text.
const char* subjectOf(RoseOf of) {
    switch (of) {
    case RoseOf::Strike:
        return "strikes (right-hand rule)";
    case RoseOf::DipDirection:
        return "dip directions";
    case RoseOf::Trend:
        break;
    }
    return "trends";
}

std::string fileName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// A record's direction for the rose: the trend of a line; of a plane, whose
// pole plunges opposite its dip, the dip direction (the pole's trend + 180)
// or the right-hand-rule strike (90 degrees before that). Back to degrees
// by the reader's own constant, so that 100 read is 100.
double roseDirection(const OrientationRecord& record, RoseOf of) {
    // A plane dipping towards 120 has its pole at 300: the dip direction comes out as 480, which
    // is 120 after a full turn, and the strike as 390, which is 30. The sums are not brought back
    // under 360 here, so the counter receives them as they are.
    const double azimuth = record.azimuth * degreesPerRadian;
    if (of == RoseOf::Trend)
        return azimuth;
    if (of == RoseOf::DipDirection)
        return azimuth + 180.0;
    return azimuth + 90.0;
}

// The roses counted as the records stream from the loader, none of them
// kept, so that memory stays flat however many data there are: the rose
// asked for, or, while it is not known whether the file holds planes or
// lines, that of strikes and that of trends.
class RoseSink : public RecordSink {
  public:
    // With plot.of set there is one counter, without it there are two, for strikes and trends. The
    // bin width is checked only after the load, so a value of 0 or less is raised to 1 to give the
    // counters a positive width until then. A weight column or a Terzaghi line makes the counters
    // weighted.
    explicit RoseSink(const RosePlot& plot) {
        const int width = std::max(1, plot.binWidth);
        const bool weighted = plot.table.weightColumn.has_value() || plot.terzaghi.has_value();
        for (RoseOf of : {RoseOf::Strike, RoseOf::DipDirection, RoseOf::Trend})
            if (plot.of ? *plot.of == of : of != RoseOf::DipDirection)
                roses_.push_back(
                    {of, RoseCounter(width, plot.bidirectional.value_or(of == RoseOf::Strike),
                                     weighted)});
    }
    // Every counter takes every record, so without --of planes are also counted as trends and
    // lines as strikes. That does no harm to the result, because plotRoseFile reads only the
    // counter that fits the data.
    void add(const OrientationRecord& record) override {
        for (auto& [of, counter] : roses_)
            counter.add(roseDirection(record, of), record.weight);
    }
    void addBlock(RecordBlock records) override {
        for (const OrientationRecord& record : records)
            add(record);
    }
    const RoseCounter& rose(RoseOf of) const {
        for (const auto& [counted, counter] : roses_)
            if (counted == of)
                return counter;
        // Reached only for a kind that was not counted, which plotRoseFile does not ask for. The
        // constructor adds at least one counter, so front() exists.
        return roses_.front().second;
    }

  private:
    std::vector<std::pair<RoseOf, RoseCounter>> roses_;
};

} // namespace

RoseResult plotRoseFile(const RosePlot& plot) {
    // The diagram is used for loading alone: its settings go to the loader, and its data
    // afterwards tell how many planes and lines were read. Nothing is drawn from it.
    DiagramSettings settings;
    settings.figure = Figure::Scatter;
    settings.dataFileName = plot.dataPath;
    settings.terzaghi = plot.terzaghi;
    Diagram diagram = prepareDiagram(settings);
    RoseSink records(plot);
    // Nothing is held: a large file or standard input is read once, in
    // bounded memory.
    DataInput input(plot.dataPath, plot.streamedFileSize);
    loadDataFile(input, plot.dataPath, plot.table, diagram, records);

    const int planes = diagram.data.planeCount;
    // Whatever is not a plane counts as a line.
    const int lines = diagram.data.sampleSize - planes;
    const std::string name = fileName(plot.dataPath);
    if (planes > 0 && lines > 0)
        throw Error("--of", name + " holds both lines and planes; a rose takes one kind (strike "
                                   "or dip-direction of planes, trend of lines)");
    const bool ofPlanes = planes > 0;
    // Data without any record have no kind: they default to trends, and the two checks below let
    // any --of pass, so an empty rose can still be drawn.
    const RoseOf of = plot.of.value_or(ofPlanes ? RoseOf::Strike : RoseOf::Trend);
    if (diagram.data.sampleSize > 0 && ofPlanes && of == RoseOf::Trend)
        throw Error("--of", "trend is of lines; " + name + " holds planes");
    if (diagram.data.sampleSize > 0 && !ofPlanes && of != RoseOf::Trend)
        throw Error("--of", std::string(of == RoseOf::Strike ? "strike" : "dip-direction") +
                                " is of planes; " + name + " holds lines");
    // Must be the same default as in the RoseSink constructor, since the counter was already built
    // with it. It also decides the bin width rule: 8 divides 360 but not 180, so it is refused for
    // a bidirectional rose.
    const bool bidirectional = plot.bidirectional.value_or(of == RoseOf::Strike);
    if (!roseBinWidthFits(plot.binWidth, bidirectional))
        throw Error("--bin", std::to_string(plot.binWidth) +
                                 (bidirectional ? " must divide 180 for a bidirectional rose"
                                                : " must divide 360"));

    const RoseCounter& rose = records.rose(of);
    RoseResult result;
    result.histogram = rose.histogram();
    result.mean = rose.mean();

    RoseFigure figure;
    figure.title = plot.title;
    figure.subject = subjectOf(of);
    figure.histogram = result.histogram;
    figure.mean = result.mean;
    figure.linear = plot.linear;
    if (plot.outputPath == "-") {
        StandardOutputSink sink;
        writeRoseFigure(figure, plot.figure, "standard output", sink);
    } else {
        ReplacementFile output(plot.outputPath);
        ReplacementSink sink(output);
        writeRoseFigure(figure, plot.figure, plot.outputPath, sink);
        // Reached only when the figure has been written in full; an exception from the writer
        // skips the commit.
        output.commit();
    }
    return result;
}

std::vector<std::string> roseStatisticsLines(const RoseResult& result) {
    std::vector<std::string> lines;
    const int width = result.histogram.binWidth;
    // Bin k runs from k to k + 1 widths: with a width of 10, bin 3 gives a line starting "30 40".
    for (std::size_t k = 0; k < result.histogram.bins.size(); ++k) {
        // A weighted bin's sum of weights, to the weights' own precision.
        char weight[32];
        // The buffer is filled, and later read, only for a weighted rose. Six significant digits
        // turn 12.3456789 into 12.3457.
        if (result.histogram.weighted)
            std::snprintf(weight, sizeof weight, "%.6g", result.histogram.weights[k]);
        lines.push_back(std::to_string(static_cast<int>(k) * width) + " " +
                        std::to_string(static_cast<int>(k + 1) * width) + " " +
                        (result.histogram.weighted ? std::string(weight)
                                                   : std::to_string(result.histogram.bins[k])));
    }
    // Without a mean direction the deviation is left out too, and the bin lines still stand before
    // this one.
    if (!result.mean.direction) {
        lines.emplace_back("mean direction undefined");
        return lines;
    }
    char text[160];
    char mean[48];
    // A bidirectional rose has an axis rather than a single direction, so both ends are told: 35
    // becomes "35.0/215.0".
    if (result.histogram.bidirectional)
        std::snprintf(mean, sizeof mean, "%.1f/%.1f", *result.mean.direction,
                      *result.mean.direction + 180.0);
    else
        std::snprintf(mean, sizeof mean, "%.1f", *result.mean.direction);
    const auto sd = result.mean.standardDeviation;
    // A deviation that is absent or infinite is left out, so the line never prints "inf" or "nan"
    // for it.
    if (sd && std::isfinite(*sd))
        std::snprintf(text, sizeof text,
                      "mean direction %s degrees, circular standard deviation %.1f degrees", mean,
                      *sd);
    else
        std::snprintf(text, sizeof text, "mean direction %s degrees", mean);
    lines.emplace_back(text);
    return lines;
}
