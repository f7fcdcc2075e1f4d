/*
 * Lays out a rose diagram and hands it to the figure writer as six separately recorded parts. The
 * layout is worked out in design millimetres for a width of 120 and multiplied by one unit factor,
 * so the whole figure scales together. The largest bin fixes the scale top, and from it one
 * distance function places scale circles, petals and count labels alike. While the parts are
 * recorded a shared box gathers the extent of the drawing, and it is passed on with them at the
 * end.
 */
#include "devices/rose_figure.h"

#include "devices/figure_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace orivex::devices {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double designWidth = 120.0;

void setRgb(Painter& p, double red, double green, double blue) {
    p.setColour({red, green, blue});
}

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%05.1f", value);
    return text;
}

// The point at the azimuth (degrees clockwise from north) and distance
// from the centre; y grows downwards.
std::pair<double, double> at(double cx, double cy, double azimuthDegrees, double distance) {
    // Sine goes with x and cosine with y because azimuths start at north: 0 degrees lies straight
    // above the centre and 90 degrees to its right.
    const double a = azimuthDegrees * pi / 180.0;
    return {cx + distance * std::sin(a), cy - distance * std::cos(a)};
}

// A circle as a polygon of whole-degree steps, so that a figure read back
// holds its points.
void circlePath(Painter& p, double cx, double cy, double radius) {
    // There is no moveTo here, so the path before must have been stroked or filled away, or the
    // circle would be joined to it.
    for (int degrees = 0; degrees <= 360; ++degrees) {
        const auto [x, y] = at(cx, cy, degrees, radius);
        p.lineTo(x, y);
    }
    p.closePath();
}

} // namespace

// Takes the first step of the series 1, 2, 5, 10, 20, 50 and so on that is not below a quarter of
// the count, which allows at most four circles. For 23 the quarter is 5.75, the step becomes 10
// and the top 30; for 8 they are 2 and 8.
int roseScaleTop(int largestCount, int& step) {
    if (largestCount <= 0) {
        step = 1;
        return 1;
    }
    const double quarter = largestCount / 4.0;
    step = 1;
    for (double power = 1;; power *= 10) {
        for (int m : {1, 2, 5})
            if (m * power >= quarter) {
                step = static_cast<int>(m * power);
                // Integer division rounds up to a whole number of steps: (23 + 9) / 10 * 10 is 30.
                return (largestCount + step - 1) / step * step;
            }
    }
}

void writeRoseFigure(const RoseFigure& rose, const FigureOptions& options,
                     const std::string& outputName, ByteSink& sink) {
    // One design millimetre in figure units; a width of 60 gives 0.5 and halves text, lines and
    // gaps alike.
    const double u = options.width / designWidth;
    // The parts in the order they are painted, each a group in SVG.
    PaintRecording header, scale, petals, frame, mean, legend;
    FigureBox box;
    Painter* cr = &header;
    const double left = 5.0 * u;

    // This is the baseline of the next header line. It moves down only for lines that are written,
    // so the rose moves up when the header or the title is left out.
    double y = 4.5 * u;
    setRgb(*cr, 0, 0, 0);
    if (options.header) {
        if (!rose.title.empty()) {
            figureText(*cr, box, left, y, figureShownText(rose.title), 4.2 * u, true);
            y += 5.0 * u;
        }
        // Weighted: N is the sum of the weights, as the bins hold them.
        char total[48];
        std::snprintf(total, sizeof total, "%.6g (weighted)", rose.histogram.weightTotal);
        figureText(*cr, box, left, y,
                   "N = " +
                       (rose.histogram.weighted ? std::string(total)
                                                : std::to_string(rose.histogram.count)) +
                       ", " + rose.subject + ", " +
                       std::to_string(rose.histogram.binWidth) + "-degree bins" +
                       (rose.histogram.bidirectional ? ", bidirectional" : ""),
                   3.2 * u);
        y += 3.0 * u;
    }
    const double radius = roseDesignRadius * u;
    const double cx = left + radius;
    // The 8 units above the rim hold the north mark, whose letter stands 3.8 units up and is 3.4
    // in size.
    const double cy = y + 8.0 * u + radius;
    box.add(cx - radius, cy - radius);
    box.add(cx + radius, cy + radius);

    const stereonet::RoseHistogram& histogram = rose.histogram;
    double highest = 0.0;
    for (std::size_t k = 0; k < histogram.bins.size(); ++k)
        highest = std::max(highest, histogram.binValue(k));
    // Weighted bins can hold fractions, so the highest is rounded up; 4.2 counts as 5 and its
    // petal stays inside the rim.
    const int largest = static_cast<int>(std::ceil(highest));
    int step = 1;
    const int top = roseScaleTop(largest, step);
    // A count of 5 under a top of 20 reaches a quarter of the radius when linear and half of it
    // otherwise. The top is at least 1 even for an empty rose, so the division is defined.
    auto distance = [&](double count) {
        const double share = count / top;
        return radius * (rose.linear ? share : std::sqrt(share));
    };

    // The scale circles under the petals.
    cr = &scale;
    const std::vector<double> dashes{0.8 * u, 0.6 * u};
    // Stops short of the top, whose circle is drawn solid with the frame.
    for (int count = step; count < top; count += step) {
        circlePath(*cr, cx, cy, distance(count));
        setRgb(*cr, 0.6, 0.6, 0.6);
        cr->setLineWidth(0.15 * u);
        cr->setDash(dashes);
        cr->stroke();
        cr->setDash({});
    }

    // The petals: a sector of the bin, in whole-degree steps or finer.
    cr = &petals;
    const int width = rose.histogram.binWidth;
    for (std::size_t k = 0; k < histogram.bins.size(); ++k) {
        if (histogram.binValue(k) <= 0.0)
            continue;
        const double r = distance(histogram.binValue(k));
        cr->moveTo(cx, cy);
        // A 10-degree bin gets ten pieces of one degree, and a 2-degree bin four of half a degree,
        // so that narrow petals still have a curved edge.
        const int pieces = std::max(width, 4);
        for (int i = 0; i <= pieces; ++i) {
            const auto [px, py] =
                at(cx, cy, static_cast<double>(k) * width + static_cast<double>(width) * i / pieces,
                   r);
            cr->lineTo(px, py);
        }
        cr->closePath();
        setRgb(*cr, 0.55, 0.66, 0.82);
        // Keeps the path, so that the outline below is stroked along the same sector.
        cr->fill(FillRule::Winding, true);
        setRgb(*cr, 0.2, 0.2, 0.2);
        cr->setLineWidth(0.18 * u);
        cr->stroke();
    }

    // The outermost scale circle as the frame, with the north mark.
    cr = &frame;
    circlePath(*cr, cx, cy, radius);
    setRgb(*cr, 0, 0, 0);
    cr->setLineWidth(0.35 * u);
    cr->stroke();
    cr->moveTo(cx, cy - radius);
    cr->lineTo(cx, cy - radius - 3.0 * u);
    cr->stroke();
    const double advance = cr->textAdvance("N", 3.4 * u, true);
    figureText(*cr, box, cx - advance / 2, cy - radius - 3.8 * u, "N", 3.4 * u, true);

    // The counts of the scale circles, along the east-north-east.
    setRgb(*cr, 0.35, 0.35, 0.35);
    // Unlike the loop for the dashed circles, this one includes the top, so the rim gets its count
    // too.
    for (int count = step; count <= top; count += step) {
        const auto [lx, ly] = at(cx, cy, 80.0, distance(count));
        figureText(*cr, box, lx + 0.5 * u, ly - 0.5 * u, std::to_string(count), 2.4 * u);
    }

    cr = &mean;
    // The mean direction (both ends for axial data) and an arc of one
    // circular standard deviation either side of it at the rim.
    const double orange[] = {0.85, 0.45, 0.0};
    if (rose.mean.direction) {
        const double mean = *rose.mean.direction;
        std::vector<double> ends{mean};
        // The opposite end may pass 360 degrees, which the sine and cosine in the placing function
        // accept.
        if (rose.histogram.bidirectional)
            ends.push_back(mean + 180.0);
        for (double end : ends) {
            setRgb(*cr, orange[0], orange[1], orange[2]);
            cr->setLineWidth(0.45 * u);
            const auto [ex, ey] = at(cx, cy, end, radius * 1.04);
            cr->moveTo(cx, cy);
            cr->lineTo(ex, ey);
            cr->stroke();
            if (rose.mean.standardDeviation && std::isfinite(*rose.mean.standardDeviation)) {
                // At 90 degrees either side an arc is already a half circle, so the two arcs of
                // axial data can meet but not overlap.
                const double sd = std::min(*rose.mean.standardDeviation, 90.0);
                for (int i = 0; i <= 60; ++i) {
                    // Runs evenly from one side to the other: with an end at 40 and a deviation of
                    // 15, i = 0, 30 and 60 give 25, 40 and 55 degrees. The stroke before has
                    // dropped the mean line, so the arc starts a path of its own.
                    const auto [ax, ay] = at(cx, cy, end - sd + 2 * sd * i / 60.0, radius * 1.04);
                    cr->lineTo(ax, ay);
                }
                cr->setLineWidth(0.8 * u);
                cr->stroke();
            }
            // The tip lies 4 % beyond the rim, outside the square added to the box earlier.
            box.add(ex, ey);
        }
    }

    // The legend.
    cr = &legend;
    // The legend starts 87 design millimetres from the left edge (5 + 74 + 8), which leaves 33 of
    // the 120 for its text.
    const double lx = cx + radius + 8.0 * u;
    double ly = cy - radius + 2.0 * u;
    const double size = 2.7 * u;
    const double lineStep = 4.2 * u;
    setRgb(*cr, 0, 0, 0);
    figureText(*cr, box, lx, ly, rose.linear ? "petal length in" : "petal area in", size);
    ly += lineStep * 0.8;
    figureText(*cr, box, lx, ly, "proportion to count", size);
    ly += lineStep * 1.2;
    if (rose.mean.direction) {
        setRgb(*cr, orange[0], orange[1], orange[2]);
        cr->setLineWidth(0.45 * u);
        cr->moveTo(lx, ly - 0.9 * u);
        cr->lineTo(lx + 5.0 * u, ly - 0.9 * u);
        cr->stroke();
        setRgb(*cr, 0, 0, 0);
        std::string text = "mean " + oneDecimal(*rose.mean.direction);
        if (rose.histogram.bidirectional)
            text += "/" + oneDecimal(*rose.mean.direction + 180.0);
        figureText(*cr, box, lx + 6.5 * u, ly, text, size);
        ly += lineStep * 0.8;
        const auto sd = rose.mean.standardDeviation;
        char deviation[64];
        std::snprintf(deviation, sizeof deviation, "circular s.d. %.1f degrees",
                      sd && std::isfinite(*sd) ? *sd : 0.0);
        figureText(*cr, box, lx + 6.5 * u, ly, deviation, size);
    } else {
        figureText(*cr, box, lx, ly, "mean direction undefined", size);
    }

    // The list order is the painting order, later parts covering earlier ones. The recordings are
    // locals passed by pointer, and the box is complete only now that everything has been
    // recorded.
    writeFigure({{&header, "header", "header"},
                 {&scale, "scale", "scale circles"},
                 {&petals, "petals", "petals"},
                 {&frame, "frame", "frame and scale"},
                 {&mean, "mean", "mean direction"},
                 {&legend, "legend", "legend"}},
                box, u, options, rose.title, outputName, sink);
}

} // namespace orivex::devices
