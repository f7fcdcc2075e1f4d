#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the figure tests read back from the files: an SVG document's
// structure (through tinyxml2) and a PNG's pixels (through cairo).

struct SvgPoint {
    double x = 0.0;
    double y = 0.0;
};

// One <path>: its style properties and its subpaths' points (the end
// points of curves included; curved says whether there were any).
struct SvgPath {
    std::map<std::string, std::string> style;
    std::vector<std::vector<SvgPoint>> subpaths;
    bool curved = false;
    std::size_t pointCount() const;
};

struct SvgDocument {
    bool wellFormed = false;
    std::string version;
    std::string width;
    std::string height;
    std::string viewBox;
    std::string title;
    // Every drawn <path> (not those of clip paths and glyphs) in document
    // order, its points in the document's coordinates: a path in a group that
    // a <use> places is moved by the use's transform.
    std::vector<SvgPath> paths;
};

SvgDocument readSvgDocument(const std::string& text);

struct Rgba {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // premultiplied, as cairo keeps it
    Rgba at(int x, int y) const;
};

// Empty (width 0) when the bytes are not a PNG.
PngImage readPng(const std::string& bytes);
