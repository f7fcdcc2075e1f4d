#include "stereonet/diagram/load_data.h"

#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace stereonet {

namespace {

std::string shownLetter(char letter) {
    auto byte = static_cast<unsigned char>(letter);
    if (byte >= 32 && byte < 127)
        return "\"" + std::string(1, letter) + "\"";
    return "character " + std::to_string(byte);
}

// An angle past about 1.7e38 degrees is no direction anyone measured, and
// the scratch record of the interactive program could not hold it.
bool isDirectionValue(double value) {
    return std::isfinite(value) &&
           std::fabs(value) < std::ldexp(1.0, 127) - std::ldexp(1.0, 127 - 40 - 1);
}

class ForwardingSink : public RecordSink {
  public:
    explicit ForwardingSink(BlockBuffer& buffer) : buffer_(buffer) {}
    void add(const OrientationRecord& record) override { buffer_.add(record); }

  private:
    BlockBuffer& buffer_;
};

} // namespace

void loadOrientationData(InputFile& dataFile, Diagram& diagram, RecordSink& sink,
                         const TextWriter& rotatedText) {
    const DiagramSettings& settings = diagram.settings;
    LoadedData& data = diagram.data;
    data.sampleSize = 0;
    data.planeCount = 0;
    data.specialCount = 0;
    data.specialLeftOut = 0;

    HeaderLine header = readHeaderLine(dataFile, 80);
    const std::optional<Hemisphere> dataHemisphere = hemisphereOfWord(header.hemisphere);
    if (!dataHemisphere)
        throw InconsistentDataFile(dataFile.path());
    data.dataHemisphere = header.hemisphere;
    data.headerMark = header.headerMark;
    data.header = header.header;

    const Hemisphere plotHemisphere = settings.hemisphere;
    if (rotatedText)
        rotatedText(headerLineText(
            {std::string(hemisphereWord(plotHemisphere)), header.headerMark, header.header}));

    while (!atEndOfData(dataFile)) {
        long line = dataFile.lineNumber();
        DataLineRead read;
        if (!readWellFormedDataLine(dataFile, read))
            read = readCheckedDataLine(dataFile);
        const DataLine& datum = read.line;
        // A letter of no known direction would put the plane anywhere; the
        // line is to be mended instead.
        if (!isDirectionLetter(datum.directionLetter))
            throw Error(dataFile.path(), line,
                        shownLetter(datum.directionLetter) +
                            " is not a direction letter (L, P, N, E, S or W)");

        LoadedDirection direction = directionOfDatum(datum, *dataHemisphere);
        if (!isDirectionValue(direction.azimuth) || !isDirectionValue(direction.colatitude))
            throw Error(dataFile.path(), line, "an angle too large to be a direction");
        if (diagram.rotation)
            rotateDirection(direction.azimuth, direction.colatitude, direction.sense,
                            *diagram.rotation);
        if (rotatedText)
            rotatedText(dataLineText(rotatedDataLine(datum.directionLetter, datum.symbolLetter,
                                                     direction, plotHemisphere),
                                     7, 2, read.separator));
        if (plotHemisphere == Hemisphere::Upper)
            direction.azimuth += std::numbers::pi;

        if (datum.symbolLetter == 'N') {
            ++data.sampleSize;
            if (datum.directionLetter != 'L')
                ++data.planeCount;
            sink.add({direction.azimuth, direction.colatitude,
                      static_cast<std::int8_t>(direction.sense)});
        } else if (data.specialCount < maxSpecialData) {
            data.specialData[data.specialCount] = {direction.azimuth, direction.colatitude,
                                                   datum.symbolLetter,
                                                   static_cast<std::int16_t>(direction.sense)};
            ++data.specialCount;
        } else {
            ++data.specialLeftOut;
        }
    }
}

std::string specialDataLeftOutNotice(const LoadedData& data) {
    if (data.specialLeftOut <= 0)
        return "";
    return "More than " + std::to_string(maxSpecialData) +
           " special data: " + std::to_string(data.specialLeftOut) + " left out of this diagram.";
}

void DataFileRecords::forEachBlock(const std::function<void(RecordBlock)>& visit) {
    InputFile file(path_);
    Diagram pass = diagram_;
    BlockBuffer buffer(visit);
    ForwardingSink sink(buffer);
    loadOrientationData(file, pass, sink);
    buffer.flush();
}

} // namespace stereonet
