/*
 * Turns the output choice in the parameters into a canvas ready to draw on, with the port beneath
 * it when the device is a printer or a plotter.
 */
#include "apps/orivex/diagram_devices.h"

#include "devices/plotter_canvas.h"
#include "devices/port_files.h"
#include "devices/printer_canvas.h"
#include "devices/screen_canvas.h"

using orivex::devices::PlotterCanvas;
using orivex::devices::PortFile;
using orivex::devices::PortKind;
using orivex::devices::PrinterCanvas;
using orivex::devices::ScreenCanvas;

namespace orivex::app {

using namespace stereonet;

DiagramDevice chooseDiagramDevice(PlotContext& context) {
    const DiagramParameters& p = context.parameters;
    DiagramDevice device;
    switch (p.outputDevice) {
    case OutputDevice::Screen:
        device.canvas = std::make_unique<ScreenCanvas>(context.console, context.graphicsScreen);
        break;
    case OutputDevice::Printer:
        // The canvas is built on a reference to the port, so the port is made first. Moving the
        // struct moves only the pointers, and canvas, declared after port, is destroyed before it.
        device.port = std::make_unique<PortFile>(p.printerPort, PortKind::Printer);
        device.canvas =
            std::make_unique<PrinterCanvas>(*device.port, p.horizontalPitch, p.verticalPitch);
        break;
    case OutputDevice::Plotter:
        device.port = std::make_unique<PortFile>(p.plotterPort, PortKind::Plotter);
        device.canvas = std::make_unique<PlotterCanvas>(*device.port, p.plotterModel);
        break;
    }
    return device;
}

} // namespace orivex::app
