#pragma once

#include "platform/screen_buffer.h"
#include "stereonet/core/geometry.h"
#include "apps/orivex/plot_context.h"
#include "support/test_files.h"

#include <memory>
#include <string>

// One diagram's context in a temporary current folder, with the defaults of
// a new user and the device, diameter and title a test asks for. The ports
// are files of that folder.
struct DiagramSetting {
    OutputDevice device = OutputDevice::Plotter;
    std::string plotterModel = "HP7475";
    double diameter = 100.0;
    std::string title = "Test";
    std::string figure = "Scatter";
    std::string plotHemisphere = "Lower";
    std::string dataHemisphere = "Lower";
    int verticalPitch = 72;
    int sampleSize = 0;
};

struct DiagramFixture {
    explicit DiagramFixture(const DiagramSetting& setting) {
        DiagramParameters& p = context.parameters;
        p.diameter = setting.diameter;
        p.gridSize = 50;
        p.rotate = "No ";
        p.horizontalPitch = 60;
        p.horizontalPitchReal = 60.0;
        p.contourCount = maxContourLevels;
        for (int i = 0; i < maxContourLevels; ++i)
            p.contourLevelText[i] = std::to_string(i + 1);
        p.outputDevice = setting.device;
        p.plotterModel = setting.plotterModel;
        p.plotterPort = "COM2";
        p.printerPort = "LPT1";
        p.verticalPitch = setting.verticalPitch;
        p.verticalPitchReal = setting.verticalPitch;
        p.title = setting.title;
        p.figure = setting.figure;
        p.plotHemisphere = setting.plotHemisphere;
        context.data.dataHemisphere = setting.dataHemisphere;
        context.data.sampleSize = setting.sampleSize;
        context.frame.ySign = setting.device == OutputDevice::Screen ? -1 : 1;
        prepareDiagramGeometry(context);
    }

    TemporaryFolder folder;
    ScreenBuffer console;
    PlotContext context{console};
};

#include <regex>
#include <vector>

// One "PU" or "PD" command of a plotter stream.
struct PenMove {
    char pen = 'U';
    int x = 0;
    int y = 0;
    bool operator==(const PenMove&) const = default;
};

// Every pen move of the stream, in order, wherever its line starts.
inline std::vector<PenMove> penMoves(const std::string& stream) {
    static const std::regex move("P([UD])([- 0-9]{6})([- 0-9]{6});");
    std::vector<PenMove> moves;
    for (auto it = std::sregex_iterator(stream.begin(), stream.end(), move);
         it != std::sregex_iterator(); ++it)
        moves.push_back({(*it)[1].str()[0], std::stoi((*it)[2].str()), std::stoi((*it)[3].str())});
    return moves;
}

// A segment drawn as a pen-up move followed by a pen-down move.
struct Segment {
    int x1, y1, x2, y2;
    bool operator==(const Segment&) const = default;
};

inline std::vector<Segment> segments(const std::vector<PenMove>& moves) {
    std::vector<Segment> result;
    for (std::size_t i = 0; i + 1 < moves.size(); i += 2)
        result.push_back({moves[i].x, moves[i].y, moves[i + 1].x, moves[i + 1].y});
    return result;
}

// Ordinary data as loading leaves them: in the scratch record file of the
// current folder, counted in sampleSize.
inline void storeOrdinaryData(PlotContext& context, const std::vector<OrientationRecord>& records) {
    context.files.scratchFile.create();
    for (const OrientationRecord& record : records)
        context.files.scratchFile.append(record);
    context.data.sampleSize = static_cast<std::int32_t>(records.size());
}
