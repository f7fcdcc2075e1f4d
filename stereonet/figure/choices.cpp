#include "stereonet/figure/choices.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace stereonet {

namespace {

std::string lowerTrimmed(std::string_view word) {
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front())))
        word.remove_prefix(1);
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
        word.remove_suffix(1);
    std::string lower(word);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

template <class T, std::size_t N>
ChoiceTable<T> tableOf(const std::array<Choice<T>, N>& choices, T defaultValue) {
    return {std::span<const Choice<T>>(choices), defaultValue};
}

} // namespace

template <class T> std::optional<T> ChoiceTable<T>::valueOf(std::string_view word) const {
    const std::string lower = lowerTrimmed(word);
    for (const Choice<T>& choice : choices)
        if (choice.word == lower)
            return choice.value;
    return std::nullopt;
}

template <class T> std::string_view ChoiceTable<T>::wordOf(T value) const {
    for (const Choice<T>& choice : choices)
        if (choice.value == value)
            return choice.word;
    return {};
}

template <class T> std::string ChoiceTable<T>::acceptedWords() const {
    // Each value by its first word only: the others are spellings users
    // may type, not choices of their own.
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (wordOf(choices[i].value) == choices[i].word)
            words.push_back(choices[i].word);
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

template struct ChoiceTable<DensityMethod>;
template struct ChoiceTable<Projection>;
template struct ChoiceTable<Hemisphere>;
template struct ChoiceTable<Figure>;
template struct ChoiceTable<SymbolShape>;
template struct ChoiceTable<ColourMap>;
template struct ChoiceTable<LineDash>;
template struct ChoiceTable<LayerKind>;
template struct ChoiceTable<DensityDrawing>;

const ChoiceTable<DensityMethod>& densityMethodChoices() {
    static const std::vector<Choice<DensityMethod>> choices = [] {
        std::vector<Choice<DensityMethod>> words;
        for (const DensityMethodDescriptor& row : densityMethods())
            words.push_back({row.name, row.method});
        return words;
    }();
    static const ChoiceTable<DensityMethod> table{choices, DensityMethod::Cone};
    return table;
}

const ChoiceTable<Projection>& projectionChoices() {
    static constexpr std::array<Choice<Projection>, 2> choices{{
        {"equal-area", Projection::EqualArea},
        {"equal-angle", Projection::EqualAngle},
    }};
    static const auto table = tableOf(choices, Projection::EqualArea);
    return table;
}

const ChoiceTable<Hemisphere>& hemisphereChoices() {
    static constexpr std::array<Choice<Hemisphere>, 3> choices{{
        {"lower", Hemisphere::Lower},
        {"upper", Hemisphere::Upper},
        {"both", Hemisphere::Both},
    }};
    static const auto table = tableOf(choices, Hemisphere::Lower);
    return table;
}

const ChoiceTable<Figure>& figureChoices() {
    static constexpr std::array<Choice<Figure>, 3> choices{{
        {"contoured", Figure::Contoured},
        {"scatter", Figure::Scatter},
        {"circles", Figure::GreatCircles},
    }};
    static const auto table = tableOf(choices, Figure::Contoured);
    return table;
}

const ChoiceTable<SymbolShape>& symbolChoices() {
    static constexpr std::array<Choice<SymbolShape>, 7> choices{{
        {"circle", SymbolShape::Circle},
        {"triangle", SymbolShape::Triangle},
        {"square", SymbolShape::Square},
        {"diamond", SymbolShape::Diamond},
        {"cross", SymbolShape::Cross},
        {"plus", SymbolShape::Plus},
        {"star", SymbolShape::Star},
    }};
    static const auto table = tableOf(choices, SymbolShape::Circle);
    return table;
}

const ChoiceTable<ColourMap>& colourMapChoices() {
    static constexpr std::array<Choice<ColourMap>, 3> choices{{
        {"viridis", ColourMap::Viridis},
        {"grey", ColourMap::Grey},
        {"gray", ColourMap::Grey},
    }};
    static const auto table = tableOf(choices, ColourMap::Viridis);
    return table;
}

const ChoiceTable<LineDash>& dashChoices() {
    static constexpr std::array<Choice<LineDash>, 3> choices{{
        {"solid", LineDash::Solid},
        {"dashed", LineDash::Dashed},
        {"dotted", LineDash::Dotted},
    }};
    static const auto table = tableOf(choices, LineDash::Solid);
    return table;
}

const ChoiceTable<LayerKind>& layerKindChoices() {
    static constexpr std::array<Choice<LayerKind>, 16> choices{{
        {"density", LayerKind::Density},
        {"points", LayerKind::Points},
        {"great-circles", LayerKind::GreatCircles},
        {"small-circles", LayerKind::SmallCircles},
        {"eigen", LayerKind::Eigen},
        {"mean", LayerKind::Mean},
        {"ellipse", LayerKind::Ellipse},
        {"maximum", LayerKind::Maximum},
        {"planar-sliding", LayerKind::PlanarSliding},
        {"wedge-sliding", LayerKind::WedgeSliding},
        {"flexural-toppling", LayerKind::FlexuralToppling},
        {"direct-toppling", LayerKind::DirectToppling},
        {"faults", LayerKind::Faults},
        {"hoeppener", LayerKind::Hoeppener},
        {"right-dihedra", LayerKind::RightDihedra},
        {"misfits", LayerKind::Misfits},
    }};
    static const auto table = tableOf(choices, LayerKind::Points);
    return table;
}

const ChoiceTable<DensityDrawing>& densityDrawingChoices() {
    static constexpr std::array<Choice<DensityDrawing>, 3> choices{{
        {"lines", DensityDrawing::Lines},
        {"filled", DensityDrawing::Filled},
        {"both", DensityDrawing::Both},
    }};
    static const auto table = tableOf(choices, DensityDrawing::Lines);
    return table;
}

namespace {

constexpr Colour rgb(int red, int green, int blue) {
    return {red / 255.0, green / 255.0, blue / 255.0};
}

constexpr std::array<Colour, 7> okabeIto{{
    rgb(0xE6, 0x9F, 0x00),
    rgb(0x56, 0xB4, 0xE9),
    rgb(0x00, 0x9E, 0x73),
    rgb(0xF0, 0xE4, 0x42),
    rgb(0x00, 0x72, 0xB2),
    rgb(0xD5, 0x5E, 0x00),
    rgb(0xCC, 0x79, 0xA7),
}};

struct NamedColour {
    std::string_view name;
    Colour colour;
};

constexpr std::array<NamedColour, 13> namedColours{{
    {"black", rgb(0, 0, 0)},
    {"white", rgb(255, 255, 255)},
    {"grey", rgb(128, 128, 128)},
    {"gray", rgb(128, 128, 128)},
    {"red", rgb(0xD5, 0x5E, 0x00)},
    {"green", rgb(0x00, 0x9E, 0x73)},
    {"blue", rgb(0x00, 0x72, 0xB2)},
    {"orange", okabeIto[0]},
    {"sky-blue", okabeIto[1]},
    {"bluish-green", okabeIto[2]},
    {"yellow", okabeIto[3]},
    {"vermilion", okabeIto[5]},
    {"reddish-purple", okabeIto[6]},
}};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::span<const Colour> setPalette() {
    return okabeIto;
}

Colour setColour(std::size_t n) {
    return okabeIto[n % okabeIto.size()];
}

std::optional<Colour> colourOfText(std::string_view text) {
    const std::string word = lowerTrimmed(text);
    for (const NamedColour& named : namedColours)
        if (named.name == word)
            return named.colour;
    if (word.size() != 4 && word.size() != 7)
        return std::nullopt;
    if (word.front() != '#')
        return std::nullopt;
    const bool shortForm = word.size() == 4;
    int parts[3];
    for (int k = 0; k < 3; ++k) {
        const int high = hexDigit(word[shortForm ? 1 + k : 1 + 2 * k]);
        const int low = hexDigit(word[shortForm ? 1 + k : 2 + 2 * k]);
        if (high < 0 || low < 0)
            return std::nullopt;
        parts[k] = high * 16 + low;
    }
    return rgb(parts[0], parts[1], parts[2]);
}

std::string colourText(Colour colour) {
    auto part = [](double value) {
        const double clamped = value < 0 ? 0 : value > 1 ? 1 : value;
        return static_cast<int>(clamped * 255.0 + 0.5);
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", part(colour.red), part(colour.green),
                  part(colour.blue));
    return text;
}

} // namespace stereonet
