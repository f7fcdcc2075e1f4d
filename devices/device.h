#pragma once

#include "apps/orivex/plot_context.h"

#include <cstdint>
#include <string>
#include <utility>

// The output device of one diagram: opening, the two drawing primitives in
// integer device units, the plotter's pen moves, and the finish.

// Opens the chosen device and fills the device frame (all but the radii),
// then writes the header annotations.
void startDiagram(PlotContext& context);
// The device start-up alone (the first part of startDiagram).
void startDevice(PlotContext& context);

void drawLine(PlotContext& context, int x1, int y1, int x2, int y2);
void drawPoint(PlotContext& context, int x, int y, int colour);

// Plotter only: "PU" or "PD", x and y in 6 columns each, ";" and CR LF.
void penUp(PlotContext& context, int x, int y);
void penDown(PlotContext& context, int x, int y);

// The device point of a direction (azimuth in [0, 2 pi), colatitude), each
// coordinate rounded on its own.
std::pair<std::int16_t, std::int16_t> toDevicePoint(const PlotContext& context, double azimuth,
                                                    double colatitude);

// The device's own finish: the screen's key wait and return to the text
// console, the plotter's closing commands; the printer's page is sent by
// finishDiagram, which calls this last to close the printer channel.
void finishDevice(PlotContext& context);

// Round to a 16-bit device coordinate. Values beyond the 16-bit range stop
// at its ends instead of wrapping round to the other side of the page.
std::int16_t toDeviceUnits(double value);

// The file that stands in for a port: the port name and ".PLT" for the
// plotter, ".PRN" for the printer. Only "LPT1", "LPT2", "COM1", "COM2".
std::string portFileName(const std::string& port, OutputDevice device);
