/*
 * Joins the loose segments of each contour level into lines, finds places for the level's text
 * along them, and cuts the lines open there. Places are measured as lengths along a line, so a
 * label, its break and the pieces left over all share one scale. Lines of every level are gathered
 * before the first label is tried, because a label must keep clear of all of them. Labels are then
 * placed greedily, level by level, and an accepted one is not moved again. The cutting waits until
 * the end, so that lengths and segments stay valid during the search.
 */
#include "devices/contour_labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace orivex::devices {

using stereonet::CanvasPoint;
using stereonet::DeviceSegment;

namespace {

using Key = std::pair<long long, long long>;

// Points count as the same when they round to the same pair: 2.0000001 and 2.0000003 both give
// 2000000. This lets ends meet that were computed separately and differ in their last digits.
Key keyOf(double x, double y) {
    // Frames are in millimetres (or device units of a few hundredths of a
    // millimetre): 1e-6 of a unit is far below anything drawn.
    return {std::llround(x * 1e6), std::llround(y * 1e6)};
}

// Lengths along a line from its first point.
std::vector<double> arcLengths(const Polyline& line) {
    std::vector<double> along(line.size(), 0.0);
    for (std::size_t i = 1; i < line.size(); ++i)
        along[i] = along[i - 1] + std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return along;
}

// The point at length s, interpolated between the vertices around it. With lengths 0, 3, 7 and s =
// 5, the first vertex past s is number 2, and t = (5 - 3) / 4 = 0.5. At the very end no vertex
// lies past s, so the last one is taken. The line must have at least one point.
CanvasPoint pointAt(const Polyline& line, const std::vector<double>& along, double s) {
    s = std::clamp(s, 0.0, along.back());
    const auto upper = std::upper_bound(along.begin(), along.end(), s);
    const std::size_t i =
        upper == along.end() ? along.size() - 1 : static_cast<std::size_t>(upper - along.begin());
    if (i == 0)
        return line.front();
    const double length = along[i] - along[i - 1];
    const double t = length > 0 ? (s - along[i - 1]) / length : 0.0;
    return {line[i - 1].x + t * (line[i].x - line[i - 1].x),
            line[i - 1].y + t * (line[i].y - line[i - 1].y)};
}

// The part of the line from s0 to s1 (s0 < s1, both within the line).
Polyline piece(const Polyline& line, const std::vector<double>& along, double s0, double s1) {
    Polyline result{pointAt(line, along, s0)};
    // The bounds are strict because pointAt() already gives both ends; a vertex lying just on s0
    // or s1 would otherwise appear twice.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (along[i] > s0 && along[i] < s1)
            result.push_back(line[i]);
    result.push_back(pointAt(line, along, s1));
    return result;
}

// A label's box: centre, direction along the text, half length and half
// height.
struct Box {
    double cx = 0.0;
    double cy = 0.0;
    // (ux, uy) must have length 1, since the half sizes are multiplied by it and crosses()
    // projects onto it.
    double ux = 1.0;
    double uy = 0.0;
    double halfLength = 0.0;
    double halfHeight = 0.0;
    std::array<CanvasPoint, 4> corners() const {
        const double ax = ux * halfLength;
        const double ay = uy * halfLength;
        const double bx = -uy * halfHeight;
        const double by = ux * halfHeight;
        return {{{cx - ax - bx, cy - ay - by},
                 {cx + ax - bx, cy + ay - by},
                 {cx + ax + bx, cy + ay + by},
                 {cx - ax + bx, cy - ay + by}}};
    }
};

// Separating axes of two rectangles.
bool overlap(const Box& a, const Box& b) {
    const auto ca = a.corners();
    const auto cb = b.corners();
    // Opposite sides are parallel, so two directions for each box are enough. The boxes are apart
    // if their shadows on one of these four axes are; boxes that just touch count as overlapping.
    for (const Box* box : {&a, &b})
        for (const auto& [ax, ay] : {std::pair{box->ux, box->uy}, std::pair{-box->uy, box->ux}}) {
            double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
            for (const CanvasPoint& p : ca) {
                minA = std::min(minA, p.x * ax + p.y * ay);
                maxA = std::max(maxA, p.x * ax + p.y * ay);
            }
            for (const CanvasPoint& p : cb) {
                minB = std::min(minB, p.x * ax + p.y * ay);
                maxB = std::max(maxB, p.x * ax + p.y * ay);
            }
            if (maxA < minB || maxB < minA)
                return false;
        }
    return true;
}

// Whether the segment crosses the box (Liang and Barsky's clipping in the
// box's own axes).
bool crosses(const Box& box, const DeviceSegment& segment) {
    auto local = [&](double x, double y) {
        const double dx = x - box.cx;
        const double dy = y - box.cy;
        return CanvasPoint{dx * box.ux + dy * box.uy, -dx * box.uy + dy * box.ux};
    };
    const CanvasPoint p = local(segment.x1, segment.y1);
    const CanvasPoint q = local(segment.x2, segment.y2);
    // The segment is p + t d, and t0 to t1 is the part of it still inside. For half sizes 5 and 1,
    // a segment from (-10, 0) to (10, 0) is cut to 0.25 to 0.75 and crosses. A segment wholly
    // inside keeps 0 to 1 and counts as well.
    double t0 = 0.0;
    double t1 = 1.0;
    const double d[2] = {q.x - p.x, q.y - p.y};
    const double start[2] = {p.x, p.y};
    const double half[2] = {box.halfLength, box.halfHeight};
    for (int axis = 0; axis < 2; ++axis) {
        for (const double sign : {-1.0, 1.0}) {
            // sign * (start + t d) <= half
            const double num = half[axis] - sign * start[axis];
            const double den = sign * d[axis];
            // Parallel to this side: no t changes the distance, so the segment is either outside
            // for good or not limited by this side.
            if (den == 0) {
                if (num < 0)
                    return false;
            } else if (den > 0) {
                t1 = std::min(t1, num / den);
            } else {
                t0 = std::max(t0, num / den);
            }
        }
    }
    return t0 <= t1;
}

struct PlacedSegment {
    DeviceSegment segment;
    // Index into the lines of labelContours(), by which a label knows the segments of its own
    // line.
    std::size_t line = 0;
    double from = 0.0; // its place along its line
    double to = 0.0;
};

} // namespace

// Chains segments through a table of their ends, whichever way round each one was given. From A-B
// and C-B, the walk starts at A, enters the second segment by its far end B and gives A, B, C. A
// closed line comes out with its first point repeated at the end.
std::vector<Polyline> joinSegments(const std::vector<DeviceSegment>& segments) {
    std::multimap<Key, std::pair<std::size_t, int>> ends;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        ends.insert({keyOf(segments[i].x1, segments[i].y1), {i, 0}});
        ends.insert({keyOf(segments[i].x2, segments[i].y2), {i, 1}});
    }
    std::vector<bool> used(segments.size(), false);
    auto endPoint = [&](std::size_t i, int end) {
        return end == 0 ? CanvasPoint{segments[i].x1, segments[i].y1}
                        : CanvasPoint{segments[i].x2, segments[i].y2};
    };
    // The unused segment that meets the point, and its end there.
    auto next = [&](const CanvasPoint& p) -> std::pair<std::size_t, int> {
        const auto [first, last] = ends.equal_range(keyOf(p.x, p.y));
        for (auto it = first; it != last; ++it)
            if (!used[it->second.first])
                return it->second;
        return {segments.size(), 0};
    };
    // Used segments are counted too, so the result for a point does not change as lines are taken
    // out.
    auto degree = [&](const CanvasPoint& p) { return ends.count(keyOf(p.x, p.y)); };
    std::vector<Polyline> lines;
    auto walk = [&](std::size_t i, int startEnd) {
        Polyline line{endPoint(i, startEnd), endPoint(i, 1 - startEnd)};
        used[i] = true;
        for (;;) {
            const auto [k, end] = next(line.back());
            if (k == segments.size())
                break;
            used[k] = true;
            line.push_back(endPoint(k, 1 - end));
        }
        lines.push_back(std::move(line));
    };
    // Lines with ends first (from an end), then the closed ones.
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (int end : {0, 1})
            if (!used[i] && degree(endPoint(i, end)) == 1)
                walk(i, end);
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!used[i])
            walk(i, 0);
    return lines;
}

LabelledContours labelContours(const std::vector<std::vector<DeviceSegment>>& levels,
                               const std::vector<std::string>& texts,
                               const ContourLabelLayout& layout) {
    const double size = layout.textSize;
    // The break in the line reaches this far past the text at either end.
    const double gap = 0.35 * size;
    const double halfHeight = 0.62 * size;

    struct Line {
        int level = 0;
        Polyline points;
        std::vector<double> along;
        bool closed = false;
        std::vector<std::pair<double, double>> breaks;
    };
    std::vector<Line> lines;
    std::vector<PlacedSegment> placed;
    for (std::size_t k = 0; k < levels.size(); ++k)
        for (Polyline& points : joinSegments(levels[k])) {
            Line line;
            line.level = static_cast<int>(k);
            // Tested by key, as the joining was. A lone segment, however short, is not taken for a
            // closed line.
            line.closed = points.size() > 2 && keyOf(points.front().x, points.front().y) ==
                                                   keyOf(points.back().x, points.back().y);
            line.along = arcLengths(points);
            line.points = std::move(points);
            for (std::size_t i = 1; i < line.points.size(); ++i)
                placed.push_back({{line.points[i - 1].x, line.points[i - 1].y, line.points[i].x,
                                   line.points[i].y},
                                  lines.size(),
                                  line.along[i - 1],
                                  line.along[i]});
            lines.push_back(std::move(line));
        }

    LabelledContours result;
    // One entry for each level, even one without lines, so that pieces can be indexed by level.
    result.pieces.resize(levels.size());
    std::vector<Box> boxes;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        Line& line = lines[index];
        // A level beyond the given texts gets no labels, but its lines are still drawn whole and
        // still keep other labels away.
        if (line.level >= static_cast<int>(texts.size()))
            continue;
        const std::string& text = texts[line.level];
        const double advance = layout.advance(text);
        const double span = advance + 2 * gap;
        const double length = line.along.back();
        // Long enough that the line still shows on both sides of its label.
        if (advance <= 0 || length < 3 * span)
            continue;
        // One label at most for each slot. A length of 120 with a spacing of 50 gives 2 slots of
        // 60, with middles at 30 and 90; the shifts then try up to 27 to either side. A line
        // shorter than the spacing still has one slot.
        const int slots = std::max(1, static_cast<int>(length / layout.spacing));
        for (int slot = 0; slot < slots; ++slot) {
            // Places in the slot from its middle outwards.
            const double slotLength = length / slots;
            const double middle = slotLength * (slot + 0.5);
            for (const double shift : {0.0, -0.15, 0.15, -0.3, 0.3, -0.45, 0.45}) {
                const double s = middle + shift * slotLength;
                if (!line.closed && (s - span / 2 < 0 || s + span / 2 > length))
                    continue;
                // Open or closed, the whole break must lie between 0 and the line's length, so no
                // break runs across the join of a closed line.
                const double s0 = s - span / 2;
                const double s1 = s + span / 2;
                if (line.closed && (s0 < 0 || s1 > length))
                    continue;
                const CanvasPoint a = pointAt(line.points, line.along, s - advance / 2);
                const CanvasPoint b = pointAt(line.points, line.along, s + advance / 2);
                const double chord = std::hypot(b.x - a.x, b.y - a.y);
                // Straight enough under the text: the chord nearly as long as
                // the line, and no point of the line far from the chord.
                if (chord < 0.9 * advance)
                    continue;
                Box box;
                box.cx = (a.x + b.x) / 2;
                box.cy = (a.y + b.y) / 2;
                box.ux = (b.x - a.x) / chord;
                box.uy = (b.y - a.y) / chord;
                box.halfLength = span / 2;
                box.halfHeight = halfHeight;
                bool fits = true;
                for (std::size_t i = 0; i < line.points.size() && fits; ++i)
                    if (line.along[i] > s - advance / 2 && line.along[i] < s + advance / 2) {
                        const double dx = line.points[i].x - box.cx;
                        const double dy = line.points[i].y - box.cy;
                        fits = std::abs(-dx * box.uy + dy * box.ux) < 0.3 * size;
                    }
                // A circle has no hollows, so with its four corners inside the whole box is
                // inside.
                for (const CanvasPoint& corner : box.corners())
                    fits = fits && std::hypot(corner.x - layout.centreX,
                                              corner.y - layout.centreY) < layout.radius;
                for (const Box& other : boxes)
                    fits = fits && !overlap(box, other);
                for (std::size_t i = 0; i < placed.size() && fits; ++i) {
                    const PlacedSegment& p = placed[i];
                    // The label's own stretch of its line is broken.
                    if (p.line == index && p.to > s0 - 1e-9 && p.from < s1 + 1e-9)
                        continue;
                    // Other stretches of the same line are tested like any other, so a line that
                    // bends back under its own label rules the place out.
                    fits = !crosses(box, p.segment);
                }
                if (!fits)
                    continue;
                // Upright: the text runs left to right or, on a line that
                // turns past the vertical, from its other end.
                double angle = std::atan2(box.uy, box.ux) * 180 / std::numbers::pi;
                double ux = box.ux;
                double uy = box.uy;
                // The angle is brought into the range above -90 up to 90: 135 becomes -45, and -90
                // becomes 90. The direction must turn with it, or the start point below would be
                // at the wrong end of the text.
                if (angle > 90 || angle <= -90) {
                    angle += angle > 0 ? -180 : 180;
                    ux = -ux;
                    uy = -uy;
                }
                // The baseline a third of the text's height below the line.
                const double down = 0.36 * size;
                // The left end of the baseline: half an advance back from the box's centre, then
                // down across the text. For a level text of size 2 and advance 4 this is (cx - 2,
                // cy + 0.72).
                result.labels.push_back({box.cx - ux * advance / 2 - uy * down,
                                         box.cy - uy * advance / 2 + ux * down, angle, text,
                                         line.level});
                boxes.push_back(box);
                line.breaks.emplace_back(s0, s1);
                break;
            }
        }
    }

    for (Line& line : lines) {
        auto& pieces = result.pieces[line.level];
        if (line.breaks.empty()) {
            pieces.push_back(std::move(line.points));
            continue;
        }
        // The cut below moves from the line's start to its end and needs the breaks in that order.
        std::sort(line.breaks.begin(), line.breaks.end());
        const double length = line.along.back();
        std::vector<Polyline> own;
        double from = 0.0;
        for (const auto& [s0, s1] : line.breaks) {
            // Breaks of 27.3 to 32.7 and 87.3 to 92.7 in a length of 120 leave 0 to 27.3, 32.7 to
            // 87.3 and 92.7 to 120. A break at the very start leaves no empty piece before it.
            if (s0 > from)
                own.push_back(piece(line.points, line.along, from, s0));
            from = s1;
        }
        if (from < length)
            own.push_back(piece(line.points, line.along, from, length));
        // A closed line's last piece runs on into its first.
        if (line.closed && line.breaks.front().first > 0 && from < length && own.size() > 1) {
            Polyline& last = own.back();
            last.insert(last.end(), own.front().begin() + 1, own.front().end());
            own.erase(own.begin());
        }
        for (Polyline& p : own)
            pieces.push_back(std::move(p));
    }
    return result;
}

} // namespace orivex::devices
