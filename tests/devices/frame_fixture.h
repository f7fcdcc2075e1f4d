#pragma once

#include "apps/orivex/diagram_devices.h"
#include "apps/orivex/diagram_files.h"
#include "apps/orivex/parameters.h"
#include "apps/orivex/plot_context.h"
#include "devices/port_files.h"
#include "devices/printer_canvas.h"
#include "platform/screen_buffer.h"
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/render/drawing.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// One diagram's context in a temporary current folder, with the defaults of
// a new user and the device, diameter and title a test asks for. The ports
// are files of that folder.
struct DiagramSetting {
    orivex::app::OutputDevice device = orivex::app::OutputDevice::Plotter;
    std::string plotterModel = "HP7475";
    double diameter = 100.0;
    std::string title = "Test";
    std::string figure = "Scatter";
    std::string plotHemisphere = "Lower";
    std::string dataHemisphere = "Lower";
    int verticalPitch = 72;
    int sampleSize = 0;
    // The contour levels as typed on the form.
    std::vector<std::string> contourLevels = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
};

struct DiagramFixture {
    explicit DiagramFixture(const DiagramSetting& setting) {
        orivex::app::DiagramParameters& p = context.parameters;
        p.diameter = setting.diameter;
        p.gridSize = 50;
        p.rotate = "No ";
        p.horizontalPitch = 60;
        p.horizontalPitchReal = 60.0;
        p.contourCount = static_cast<int>(setting.contourLevels.size());
        for (int i = 0; i < p.contourCount; ++i) {
            p.contourLevelText[i] = setting.contourLevels[i];
            p.contourLevel[i] = std::stod(setting.contourLevels[i]);
        }
        p.outputDevice = setting.device;
        p.plotterModel = setting.plotterModel;
        p.plotterPort = "COM2";
        p.printerPort = "LPT1";
        p.verticalPitch = setting.verticalPitch;
        p.verticalPitchReal = setting.verticalPitch;
        p.title = setting.title;
        p.figure = setting.figure;
        p.plotHemisphere = setting.plotHemisphere;
        context.diagram = stereonet::prepareDiagram(orivex::app::diagramSettings(p));
        context.diagram.data.dataHemisphere = setting.dataHemisphere;
        context.diagram.data.sampleSize = setting.sampleSize;
    }

    // The device the form chose (made on the first diagram and kept for the
    // next), started for the diagram with its header written.
    void startDiagram() {
        if (!device.canvas)
            device = orivex::app::chooseDiagramDevice(context);
        drawing_ = std::make_unique<stereonet::Drawing>(context.diagram, *device.canvas);
        stereonet::startDrawing(*drawing_);
    }
    // The device's finish, then the end of the diagram's files.
    void finishDiagram() {
        device.canvas->finish(context.diagram);
        orivex::app::releaseDiagramFiles(context);
    }

    stereonet::Drawing& drawing() { return *drawing_; }
    const stereonet::DeviceFrame& frame() const { return drawing_->frame; }
    stereonet::Diagram& diagram() { return context.diagram; }
    stereonet::RecordSource& records() { return context.files.scratchFile; }

    orivex::devices::PrinterCanvas& printer() {
        auto* canvas = dynamic_cast<orivex::devices::PrinterCanvas*>(device.canvas.get());
        if (!canvas)
            throw std::logic_error("the diagram's device is not the printer");
        return *canvas;
    }
    // Everything the device has written to its port file so far.
    std::string portText() {
        auto* port = dynamic_cast<orivex::devices::PortFile*>(device.port.get());
        if (!port)
            throw std::logic_error("the diagram's device has no port file");
        port->channel().flush();
        return readWholeFile(port->channel().writtenPath());
    }

    TemporaryFolder folder;
    orivex::platform::ScreenBuffer console;
    orivex::app::PlotContext context{console};
    orivex::app::DiagramDevice device;

  private:
    std::unique_ptr<stereonet::Drawing> drawing_;
};

#include <regex>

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
inline void storeOrdinaryData(orivex::app::PlotContext& context,
                              const std::vector<stereonet::OrientationRecord>& records) {
    context.files.scratchFile.create();
    for (const stereonet::OrientationRecord& record : records)
        context.files.scratchFile.append(record);
    context.diagram.data.sampleSize = static_cast<std::int32_t>(records.size());
}
