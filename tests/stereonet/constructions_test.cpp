// The equal-angle projection and the small circles drawn over a diagram.
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"
#include "stereonet/render/constructions.h"
#include "stereonet/render/render_diagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;

// The angle between the axes of two directions (azimuth, colatitude).
double axisAngle(double a1, double c1, double a2, double c2) {
    const double dot = std::sin(c1) * std::cos(a1) * std::sin(c2) * std::cos(a2) +
                       std::sin(c1) * std::sin(a1) * std::sin(c2) * std::sin(a2) +
                       std::cos(c1) * std::cos(c2);
    return std::acos(std::min(1.0, std::fabs(dot)));
}

// A free-resolution device in diagram millimetres, y upwards, keeping the
// constructions it is given.
class RecordingCanvas : public Canvas {
  public:
    std::vector<std::vector<CanvasPoint>> pieces;
    DeviceFrame start(const Diagram&) override {
        DeviceFrame frame;
        frame.wholeUnits = false;
        return frame;
    }
    void header(const Diagram&, const DeviceFrame&) override {}
    void line(double, double, double, double) override {}
    void point(double, double, int) override {}
    void construction(const std::vector<CanvasPoint>& points, Construction) override {
        pieces.push_back(points);
    }
    void finish(const Diagram&) override {}
};

} // namespace

// r = R tan(theta / 2) with R = 50 mm: tan 15 = 2 - sqrt 3, tan 30 =
// 1 / sqrt 3, tan 45 = 1.
TEST(EqualAngle, LiesAtRTanHalfTheColatitude) {
    const DiagramGeometry geometry = prepareDiagramGeometry(100, 50);
    struct Case {
        double azimuthDegrees, colatitudeDegrees, radius;
    };
    const Case cases[] = {{0, 0, 0},
                          {30, 30, 50 * (2 - std::sqrt(3.0))},
                          {135, 60, 50 / std::sqrt(3.0)},
                          {270, 90, 50},
                          {200, 120, 50 * std::sqrt(3.0)}};
    for (const Case& c : cases) {
        const double azimuth = c.azimuthDegrees * degree;
        const ProjectedPoint p = projectEqualAngle(geometry, azimuth, c.colatitudeDegrees * degree);
        EXPECT_NEAR(p.east, c.radius * std::sin(azimuth), 1e-12);
        EXPECT_NEAR(p.north, c.radius * std::cos(azimuth), 1e-12);
        const Direction back = unprojectEqualAngle(geometry, p.east, p.north);
        EXPECT_NEAR(back.colatitude, c.colatitudeDegrees * degree, 1e-12);
        if (c.radius > 0) {
            EXPECT_NEAR(back.azimuth, azimuth, 1e-12);
        }
        const ProjectedPoint same = projectDirection(geometry, Projection::EqualAngle, azimuth,
                                                     c.colatitudeDegrees * degree);
        EXPECT_EQ(same.east, p.east);
    }
}

TEST(SmallCircle, EveryPointLiesAtTheAngleFromTheAxisAndCrossingsEndOnThePrimitive) {
    struct Case {
        double trend, plunge, angle;
        std::size_t pieces;
    };
    const Case cases[] = {
        {90, 30, 20, 1},  // wholly below the horizontal: one closed curve
        {0, 5, 30, 2},    // crosses the primitive: the piece below and the far side's
        {45, 0, 60, 2},   // a horizontal axis: two equal arcs
        {200, 88, 10, 1}, // about the vertical
        {300, 20, 90, 1}, // a great circle: its lower half once
    };
    for (const Case& c : cases) {
        const double azimuth = c.trend * degree;
        const double colatitude = (90 - c.plunge) * degree;
        const auto pieces = smallCirclePieces(azimuth, colatitude, c.angle * degree, 1440);
        ASSERT_EQ(pieces.size(), c.pieces) << c.trend << "/" << c.plunge;
        for (const auto& piece : pieces) {
            for (const Direction& d : piece) {
                EXPECT_LE(d.colatitude, pi / 2 + 1e-12);
                EXPECT_NEAR(axisAngle(d.azimuth, d.colatitude, azimuth, colatitude) / degree,
                            c.angle, 1e-9);
            }
            const bool closed =
                std::fabs(piece.front().azimuth - piece.back().azimuth) < 1e-9 &&
                std::fabs(piece.front().colatitude - piece.back().colatitude) < 1e-9;
            if (c.pieces == 1 && c.angle < 90) {
                EXPECT_TRUE(closed);
            } else {
                EXPECT_NEAR(piece.front().colatitude, pi / 2, 1e-12);
                EXPECT_NEAR(piece.back().colatitude, pi / 2, 1e-12);
            }
        }
    }
}

// The circle drawn through the pipeline, read back through each
// projection's inverse, to 0.01 degree.
TEST(SmallCircle, IsDrawnAtTheAngleOnBothProjections) {
    for (const Projection projection : {Projection::EqualArea, Projection::EqualAngle}) {
        DiagramSettings settings;
        settings.figure = Figure::Scatter;
        settings.projection = projection;
        settings.smallCircles = {{10, 5, 30}, {250, -40, 15}};
        Diagram diagram = prepareDiagram(settings);
        MemoryRecords records;
        RecordingCanvas canvas;
        renderDiagram(diagram, records, nullptr, canvas);
        ASSERT_EQ(canvas.pieces.size(), 3u);
        const double radius = diagram.geometry.radius;
        for (std::size_t k = 0; k < canvas.pieces.size(); ++k) {
            // The second cone's axis, given upwards, is 070/40 downwards.
            const bool first = k < 2;
            const double axisAzimuth = (first ? 10 : 70) * degree;
            const double axisColatitude = (first ? 85 : 50) * degree;
            const double angle = first ? 30 : 15;
            for (const CanvasPoint& p : canvas.pieces[k]) {
                const double east = p.x - radius;
                const double north = p.y - radius;
                const Direction d = projection == Projection::EqualArea
                                        ? unprojectEqualArea(diagram.geometry, east, north)
                                        : unprojectEqualAngle(diagram.geometry, east, north);
                EXPECT_NEAR(axisAngle(d.azimuth, d.colatitude, axisAzimuth, axisColatitude) /
                                degree,
                            angle, 0.01);
            }
        }
    }
}
