#include "apps/orivex/diagram_devices.h"
#include "apps/orivex/plot_context.h"
#include "devices/plotter_canvas.h"
#include "devices/port_files.h"
#include "devices/printer_canvas.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "stereonet/render/drawing.h"
#include "support/test_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <vector>

using orivex::app::DiagramDevice;
using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::PlotContext;
using orivex::app::chooseDiagramDevice;
using orivex::app::diagramSettings;
using orivex::devices::PlotterCanvas;
using orivex::devices::PortFile;
using orivex::devices::PortKind;
using orivex::devices::PrinterCanvas;
using orivex::devices::portFileName;
using orivex::platform::GraphicsDisplay;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::SdlGraphicsScreen;
using orivex::platform::failWith;
using orivex::platform::runProgram;

using namespace stereonet;

namespace {

const std::string esc = "\x1b";

std::pair<double, double> point(int x, int y) {
    return {static_cast<double>(x), static_cast<double>(y)};
}

std::pair<double, double> point(const CanvasPoint& at) {
    return {at.x, at.y};
}

struct DeviceTest : ::testing::Test {
    TemporaryFolder folder;
    ScreenBuffer console;
    PlotContext context{console};
    SdlGraphicsScreen screen{GraphicsDisplay::none};
    // The device of the form's settings and the diagram started on it.
    DiagramDevice device;
    std::unique_ptr<Drawing> drawing;

    DeviceTest() {
        DiagramParameters& p = context.parameters;
        p.printerPort = "LPT1";
        p.horizontalPitch = 60;
        p.verticalPitch = 72;
        p.plotterPort = "COM2";
        p.plotterModel = "HP7475";
        p.diameter = 100.0;
        p.gridSize = 50;
        context.graphicsScreen = &screen;
    }

    void useDevice(OutputDevice device, double diameter) {
        context.parameters.outputDevice = device;
        context.parameters.diameter = diameter;
    }

    // The diagram of the form's settings and the device the form chose,
    // made anew; nothing is opened yet.
    void chooseDevice() {
        drawing.reset();
        context.diagram = prepareDiagram(diagramSettings(context.parameters));
        device = chooseDiagramDevice(context);
    }

    // The device alone started for the diagram, without its header.
    void startDevice() {
        chooseDevice();
        drawing = std::make_unique<Drawing>(context.diagram, *device.canvas);
        drawing->frame = device.canvas->start(context.diagram);
    }

    void finishDevice() { device.canvas->finish(context.diagram); }

    // What drawPrimitiveCircle sets first.
    void setRadii() {
        DeviceFrame& frame = drawing->frame;
        frame.radiusX = toDeviceUnits(context.diagram.geometry.radius * frame.xScale);
        frame.radiusY = toDeviceUnits(context.diagram.geometry.radius * frame.yScale);
    }

    const DeviceFrame& frame() const { return drawing->frame; }
    Canvas& canvas() { return *device.canvas; }
    template <typename Device> Device& deviceAs() {
        auto* canvas = dynamic_cast<Device*>(device.canvas.get());
        if (!canvas)
            throw std::logic_error("not the device asked for");
        return *canvas;
    }
    PortFile& port() {
        auto* port = dynamic_cast<PortFile*>(device.port.get());
        if (!port)
            throw std::logic_error("the device has no port file");
        return *port;
    }

    std::string plotterFile() { return readWholeFile(folder / "COM2.PLT"); }
};

struct FrameCase {
    OutputDevice device;
    std::string plotterModel;
    int verticalPitch;
    double diameter;
    int originX, originY, radiusX, radiusY;
};

TEST_F(DeviceTest, EachDeviceStartsWithItsFrame) {
    const FrameCase cases[] = {
        {OutputDevice::Plotter, "HP7475", 72, 100.0, 2000, 3160, 2000, 2000},
        {OutputDevice::Plotter, "HP7475", 72, 200.0, 0, 1160, 4000, 4000},
        {OutputDevice::Plotter, "LASER3", 72, 100.0, 2060, 3080, 2000, 2000},
        {OutputDevice::Plotter, "LASER3", 72, 200.0, 60, 1080, 4000, 4000},
        {OutputDevice::Plotter, "HP7475", 72, 20.0, 3600, 4760, 400, 400},
        // The printed circle is 100 mm across whatever the diameter.
        {OutputDevice::Printer, "", 72, 20.0, 4, 0, 118, 142},
        {OutputDevice::Printer, "", 72, 100.0, 4, 0, 118, 142},
        {OutputDevice::Printer, "", 72, 200.0, 4, 0, 118, 142},
        {OutputDevice::Printer, "", 60, 100.0, 4, 0, 118, 118},
        {OutputDevice::Printer, "", 60, 150.0, 4, 0, 118, 118},
        // H = W = 449; Round(319 - 224.5) and Round(224.5) go to the even 94 and 224.
        {OutputDevice::Screen, "", 72, 100.0, 94, 15, 224, 224},
        {OutputDevice::Screen, "", 72, 20.0, 94, 15, 224, 224},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.device) << " " << c.plotterModel
                                        << " D=" << c.diameter << " vp=" << c.verticalPitch);
        useDevice(c.device, c.diameter);
        context.parameters.plotterModel = c.plotterModel;
        context.parameters.verticalPitch = c.verticalPitch;
        startDevice();
        setRadii();
        EXPECT_EQ(frame().originX, c.originX);
        EXPECT_EQ(frame().originY, c.originY);
        EXPECT_EQ(frame().radiusX, c.radiusX);
        EXPECT_EQ(frame().radiusY, c.radiusY);
        if (c.device == OutputDevice::Screen) {
            EXPECT_DOUBLE_EQ(frame().yScale, 449.0 / c.diameter);
            EXPECT_EQ(frame().maxColour, 15);
            screen.close();
        }
        if (c.device == OutputDevice::Plotter) {
            EXPECT_DOUBLE_EQ(frame().xScale, 40.0);
            EXPECT_DOUBLE_EQ(deviceAs<PlotterCanvas>().labelFactor(),
                             std::min(c.diameter / 277.78, 0.36));
            port().close();
        }
        if (c.device == OutputDevice::Printer)
            port().close();
    }
}

TEST_F(DeviceTest, PlotterCentresAndLabelFactor) {
    useDevice(OutputDevice::Plotter, 200.0);
    context.parameters.plotterModel = "LASER3";
    startDevice();
    EXPECT_EQ(deviceAs<PlotterCanvas>().centreX(), 4060.0);
    EXPECT_EQ(deviceAs<PlotterCanvas>().centreY(), 5080.0);
    EXPECT_EQ(deviceAs<PlotterCanvas>().labelFactor(), 0.36);
    context.parameters.plotterModel = "HP7475";
    startDevice();
    EXPECT_EQ(deviceAs<PlotterCanvas>().centreX(), 4000.0);
    EXPECT_EQ(deviceAs<PlotterCanvas>().centreY(), 5160.0);
}

TEST_F(DeviceTest, PlotterStreamsOfBothModelsAreByteExact) {
    useDevice(OutputDevice::Plotter, 100.0);
    context.parameters.plotterModel = "HP7475";
    startDevice();
    // A polyline is a pen-up move to its first point and pen-down moves on.
    canvas().polyline({{2000, 3160}, {-120, 0}});
    canvas().point(100, 200, 15);
    finishDevice();
    EXPECT_EQ(plotterFile(), crlf("IN;SP1;\n"
                                  "RO90PS4IW0,0,8120,10160\n"
                                  "PU  2000  3160;\n"
                                  "PD  -120     0;\n"
                                  "PU    94   194;\n"
                                  "PD   106   206;\n"
                                  "PU    94   206;\n"
                                  "PD   106   194;\n"
                                  "SP0;PU0,0;IN;\n"));

    context.parameters.plotterModel = "LASER3";
    startDevice();
    canvas().line(1, 2, 30000, -4000);
    finishDevice();
    EXPECT_EQ(plotterFile(), crlf(esc +
                                  "%0B\n"
                                  "IN;SP1;\n"
                                  "PU     1     2;\n"
                                  "PD 30000 -4000;\n"
                                  "SP0;PU0,0;IN;\n" +
                                  esc + "%0A\n" + esc + "E\n"));
    EXPECT_FALSE(port().isOpen());
}

TEST_F(DeviceTest, NumbersWiderThanTheirColumnsAreWrittenInFull) {
    useDevice(OutputDevice::Plotter, 100.0);
    startDevice();
    canvas().polyline({{-32768, 123456}});
    finishDevice();
    EXPECT_NE(plotterFile().find("PU-32768123456;\r\n"), std::string::npos);
}

TEST_F(DeviceTest, PortsAreFilesCreatedOnlyWhenADiagramUsesThem) {
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    // The printer of the form's LPT1, chosen but not started: no file yet.
    useDevice(OutputDevice::Printer, 100.0);
    chooseDevice();
    EXPECT_FALSE(port().isOpen());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    // A file already there is replaced, whatever the case of its name.
    writeWholeFile(folder / "com1.plt", "old plot");
    useDevice(OutputDevice::Plotter, 100.0);
    context.parameters.plotterPort = "COM1";
    startDevice();
    finishDevice();
    EXPECT_FALSE(std::filesystem::exists(folder / "COM1.PLT"));
    EXPECT_EQ(readWholeFile(folder / "com1.plt").substr(0, 7), "IN;SP1;");

    useDevice(OutputDevice::Printer, 100.0);
    context.parameters.printerPort = "LPT2";
    startDevice();
    EXPECT_TRUE(port().isOpen());
    EXPECT_EQ(port().channel().path(), "LPT2.PRN");
    finishDevice();
    EXPECT_TRUE(std::filesystem::exists(folder / "LPT2.PRN"));
    EXPECT_FALSE(std::filesystem::exists(folder / "LPT1.PRN"));
    EXPECT_FALSE(port().isOpen());

    EXPECT_EQ(portFileName("COM2", PortKind::Plotter), "COM2.PLT");
    EXPECT_EQ(portFileName("LPT1", PortKind::Printer), "LPT1.PRN");
}

TEST_F(DeviceTest, APortThatIsNoneOfTheFourIsRefusedWithoutCreatingAFile) {
    useDevice(OutputDevice::Plotter, 100.0);
    for (std::string port : {"../X", "PRN", "lpt1", ""}) {
        context.parameters.plotterPort = port;
        try {
            startDevice();
            ADD_FAILURE() << port;
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 2);
            EXPECT_TRUE(end.toStandardError);
            EXPECT_NE(end.message.find("is not LPT1, LPT2, COM1 or COM2"), std::string::npos);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The port file holds the last complete diagram until the next one is
// complete: a diagram that fails midway leaves it, and nothing beside it.
TEST_F(DeviceTest, APortFileKeepsTheLastCompleteDiagramUntilTheNextOne) {
    for (OutputDevice device : {OutputDevice::Plotter, OutputDevice::Printer}) {
        const std::string name = portFileName(
            "COM2", device == OutputDevice::Plotter ? PortKind::Plotter : PortKind::Printer);
        SCOPED_TRACE(name);
        context.parameters.printerPort = "COM2";
        writeWholeFile(folder / name, "last complete diagram");
        useDevice(device, 100.0);
        int exitCode = runProgram("ORIVEX", [&] {
            startDevice();
            canvas().line(1, 2, 30, 40);
            failWith("writing " + name, "No space left on device");
        });
        EXPECT_EQ(exitCode, 2);
        EXPECT_EQ(readWholeFile(folder / name), "last complete diagram");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1);

        startDevice();
        canvas().line(1, 2, 30, 40);
        EXPECT_EQ(readWholeFile(folder / name), "last complete diagram");
        finishDevice();
        EXPECT_NE(readWholeFile(folder / name), "last complete diagram");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1);
        std::filesystem::remove(folder / name);
    }
}

// A port name that leads to a device (here a pseudo-terminal standing in for
// a serial line) takes the stream as it is written; the link stays.
TEST_F(DeviceTest, APortThatIsADeviceIsWrittenThroughAsTheStreamGoes) {
    int master = -1, slave = -1;
    char device[256] = {};
    if (::openpty(&master, &slave, device, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal to stand in for a port";
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    auto arrived = [&](std::size_t wanted) {
        std::string bytes;
        char block[4096];
        pollfd ready{master, POLLIN, 0};
        while (bytes.size() < wanted && ::poll(&ready, 1, 2000) > 0) {
            ssize_t got = ::read(master, block, sizeof block);
            if (got <= 0)
                break;
            bytes.append(block, static_cast<std::size_t>(got));
        }
        return bytes;
    };
    std::filesystem::create_symlink(device, folder / "COM2.PLT");
    useDevice(OutputDevice::Plotter, 100.0);
    startDevice();
    canvas().polyline({{1, 2}});
    port().channel().flush();
    const std::string start = crlf("IN;SP1;\nRO90PS4IW0,0,8120,10160\nPU     1     2;\n");
    EXPECT_EQ(arrived(start.size()), start);
    finishDevice();
    const std::string end = crlf("SP0;PU0,0;IN;\n");
    EXPECT_EQ(arrived(end.size()), end);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "COM2.PLT"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
    ::close(slave);
    ::close(master);
}

TEST_F(DeviceTest, ToDevicePointRoundsEachCoordinateOnItsOwn) {
    const double pi = std::acos(-1.0);
    useDevice(OutputDevice::Plotter, 100.0);
    startDevice();
    setRadii();
    // The centre, the primitive circle at north, east, south and west.
    EXPECT_EQ(point(toDevicePoint(*drawing, 0.0, 0.0)), point(4000, 5160));
    EXPECT_EQ(point(toDevicePoint(*drawing, 0.0, pi / 2)), point(4000, 7160));
    EXPECT_EQ(point(toDevicePoint(*drawing, pi / 2, pi / 2)), point(6000, 5160));
    EXPECT_EQ(point(toDevicePoint(*drawing, pi, pi / 2)), point(4000, 3160));
    EXPECT_EQ(point(toDevicePoint(*drawing, 3 * pi / 2, pi / 2)), point(2000, 5160));

    // Screen: y grows downwards, so north is above the centre. The offsets
    // 224.5 x sin and cos of 45 degrees are 158.7, rounded to 159 before
    // they are added.
    useDevice(OutputDevice::Screen, 100.0);
    startDevice();
    setRadii();
    EXPECT_EQ(point(toDevicePoint(*drawing, 0.0, pi / 2)), point(318, 15));
    EXPECT_EQ(point(toDevicePoint(*drawing, pi / 4, pi / 2)), point(477, 80));
    screen.close();
}

TEST_F(DeviceTest, DeviceUnitsRoundHalfToEvenAndStopAtTheSixteenBitRange) {
    EXPECT_EQ(toDeviceUnits(224.5), 224);
    EXPECT_EQ(toDeviceUnits(225.5), 226);
    EXPECT_EQ(toDeviceUnits(-0.5), 0);
    EXPECT_EQ(toDeviceUnits(-1.5), -2);
    EXPECT_EQ(toDeviceUnits(1e9), 32767);
    EXPECT_EQ(toDeviceUnits(-1e9), -32768);
    EXPECT_EQ(toDeviceUnits(std::nan("")), 0);
}

TEST_F(DeviceTest, PrinterPrimitivesSetDotsOnThePage) {
    useDevice(OutputDevice::Printer, 100.0);
    startDevice();
    const PrinterCanvas& printer = deviceAs<PrinterCanvas>();
    canvas().point(5, 9, 15);
    canvas().line(10, 20, 12, 20);
    EXPECT_EQ(printer.page().columns[4][1], 2);
    for (int x = 10; x <= 12; ++x)
        EXPECT_EQ(printer.page().columns[x - 1][2], 1 << 4);
    canvas().point(300, 9, 15);
    EXPECT_TRUE(printer.dotOutsidePage());
    finishDevice();
}

TEST_F(DeviceTest, ScreenPrimitivesDrawOnTheRasterAndTheFinishWaitsForAKey) {
    useDevice(OutputDevice::Screen, 100.0);
    startDevice();
    canvas().line(100, 50, 110, 50);
    canvas().point(200, 60, 15);
    canvas().point(201, 60, 4);
    EXPECT_EQ(screen.pixel(100, 50), 15);
    EXPECT_EQ(screen.pixel(110, 50), 15);
    EXPECT_EQ(screen.pixel(111, 50), 0);
    EXPECT_EQ(screen.pixel(200, 60), 15);
    EXPECT_EQ(screen.pixel(201, 60), 4);
    console.writeAt(1, 12, "please wait");
    // An extended key: both of its codes belong to the one key press.
    console.typeKey(0);
    console.typeKey(72);
    finishDevice();
    EXPECT_TRUE(console.scriptEmpty());
    EXPECT_FALSE(screen.isOpen());
    EXPECT_EQ(console.row(12), std::string(80, ' '));
    // The picture stays readable after graphics mode is left.
    EXPECT_EQ(screen.pixel(200, 60), 15);
}

TEST_F(DeviceTest, AScreenThatCannotOpenEndsWithExitCodeOne) {
    useDevice(OutputDevice::Screen, 100.0);
    context.graphicsScreen = nullptr;
    try {
        startDevice();
        FAIL();
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_FALSE(end.toStandardError);
        EXPECT_EQ(end.message, "Graphics init error: no graphics screen\n");
    }
}

TEST_F(DeviceTest, APlotWrittenThroughTheLayerIsReadByHp2xx) {
    ASSERT_EQ(std::system("command -v hp2xx > /dev/null"), 0)
        << "hp2xx is missing; tools/setup.sh installs it";
    const double pi = std::acos(-1.0);
    useDevice(OutputDevice::Plotter, 100.0);
    startDevice();
    setRadii();
    std::vector<CanvasPoint> circle{toDevicePoint(*drawing, 0.0, pi / 2)};
    for (int i = 1; i <= 360; ++i)
        circle.push_back(toDevicePoint(*drawing, std::fmod(i * pi / 180, 2 * pi), pi / 2));
    canvas().polyline(circle);
    for (int i = 0; i < 12; ++i) {
        CanvasPoint at = toDevicePoint(*drawing, i * pi / 6, pi / 4);
        canvas().point(at.x, at.y, 15);
    }
    finishDevice();
    auto convert = [&](const std::string& mode, const std::string& picture) {
        std::string command = "hp2xx -q -m " + mode + " -f " + (folder / picture).string() + " " +
                              (folder / "COM2.PLT").string() + " > hp2xx.log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readWholeFile(folder / "hp2xx.log");
        return readWholeFile(folder / picture);
    };
    EXPECT_EQ(convert("png", "plot.png").substr(1, 3), "PNG");

    // The bitmap form shows what was drawn: the circle, as wide as high.
    std::string bitmap = convert("pbm", "plot.pbm");
    int width = 0, height = 0, headerLength = 0;
    ASSERT_EQ(std::sscanf(bitmap.c_str(), "P4 %d %d%n", &width, &height, &headerLength), 2);
    const int rowBytes = (width + 7) / 8;
    ASSERT_EQ(bitmap.size(), headerLength + 1u + static_cast<std::size_t>(rowBytes) * height);
    const char* rows = bitmap.data() + headerLength + 1;
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(rows[y * rowBytes + x / 8]) & (0x80 >> (x % 8))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GT(right - left, 20);
    EXPECT_NEAR(static_cast<double>(right - left) / (bottom - top), 1.0, 0.02);
}

} // namespace
