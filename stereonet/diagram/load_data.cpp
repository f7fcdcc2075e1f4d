#include "stereonet/diagram/load_data.h"

#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <cmath>
#include <filesystem>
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

class ForwardingSink : public RecordSink {
  public:
    explicit ForwardingSink(BlockBuffer& buffer) : buffer_(buffer) {}
    void add(const OrientationRecord& record) override { buffer_.add(record); }

  private:
    BlockBuffer& buffer_;
};

// What every datum goes through, from whichever file it came.
class DatumLoader {
  public:
    DatumLoader(Diagram& diagram, RecordSink& sink, const TextWriter& rotatedText)
        : diagram_(diagram), sink_(sink), rotatedText_(rotatedText) {
        LoadedData& data = diagram.data;
        data.sampleSize = 0;
        data.planeCount = 0;
        data.specialCount = 0;
        data.specialLeftOut = 0;
    }

    // The header line; throws InconsistentDataFile for a first word other
    // than "Upper", "Lower" or "Both ".
    void start(const HeaderLine& header, const std::string& path) {
        const std::optional<Hemisphere> dataHemisphere = hemisphereOfWord(header.hemisphere);
        if (!dataHemisphere)
            throw InconsistentDataFile(path);
        dataHemisphere_ = *dataHemisphere;
        LoadedData& data = diagram_.data;
        data.dataHemisphere = header.hemisphere;
        data.headerMark = header.headerMark;
        data.header = header.header;
        if (rotatedText_)
            rotatedText_(headerLineText({std::string(hemisphereWord(diagram_.settings.hemisphere)),
                                         header.headerMark, header.header}));
    }

    void add(const DataLine& datum, char separator, const std::string& path, long line) {
        LoadedData& data = diagram_.data;
        const Hemisphere plotHemisphere = diagram_.settings.hemisphere;
        // A letter of no known direction would put the plane anywhere; the
        // line is to be mended instead.
        if (!isDirectionLetter(datum.directionLetter))
            throw Error(path, line,
                        shownLetter(datum.directionLetter) +
                            " is not a direction letter (L, P, N, E, S or W)");

        // The readers take angles within -360 to 360 only, so every direction
        // is one the interactive program's scratch record can hold.
        LoadedDirection direction = directionOfDatum(datum, dataHemisphere_);
        if (diagram_.rotation)
            rotateDirection(direction.azimuth, direction.colatitude, direction.sense,
                            *diagram_.rotation);
        if (rotatedText_)
            rotatedText_(dataLineText(rotatedDataLine(datum.directionLetter, datum.symbolLetter,
                                                      direction, plotHemisphere),
                                      7, 2, separator));
        if (plotHemisphere == Hemisphere::Upper)
            direction.azimuth += std::numbers::pi;

        if (datum.symbolLetter == 'N') {
            ++data.sampleSize;
            if (datum.directionLetter != 'L')
                ++data.planeCount;
            sink_.add({direction.azimuth, direction.colatitude,
                       static_cast<std::int8_t>(direction.sense), datum.directionLetter != 'L'});
        } else if (data.specialCount < maxSpecialData) {
            data.specialData[data.specialCount] = {direction.azimuth, direction.colatitude,
                                                   datum.symbolLetter,
                                                   static_cast<std::int16_t>(direction.sense)};
            ++data.specialCount;
        } else {
            ++data.specialLeftOut;
        }
    }

  private:
    Diagram& diagram_;
    RecordSink& sink_;
    const TextWriter& rotatedText_;
    Hemisphere dataHemisphere_ = Hemisphere::Lower;
};

} // namespace

void loadOrientationData(InputFile& dataFile, Diagram& diagram, RecordSink& sink,
                         const TextWriter& rotatedText) {
    DatumLoader loader(diagram, sink, rotatedText);
    loader.start(readHeaderLine(dataFile, 80), dataFile.path());
    while (!atEndOfData(dataFile)) {
        long line = dataFile.lineNumber();
        DataLineRead read;
        if (!readWellFormedDataLine(dataFile, read))
            read = readCheckedDataLine(dataFile);
        loader.add(read.line, read.separator, dataFile.path(), line);
    }
}

HeaderLine tableHeaderLine(const TableReader& table, const std::string& path) {
    if (table.headerLine())
        return *table.headerLine();
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > 72)
        name.resize(72);
    return {"Lower", " * ", name};
}

void loadTableData(InputFile& tableFile, const TableOptions& options, Diagram& diagram,
                   RecordSink& sink, const TextWriter& rotatedText) {
    DatumLoader loader(diagram, sink, rotatedText);
    TableReader table(tableFile, options);
    loader.start(tableHeaderLine(table, tableFile.path()), tableFile.path());
    DataLine datum;
    long line = 0;
    while (table.next(datum, line))
        loader.add(datum, ' ', tableFile.path(), line);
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
    if (table_)
        loadTableData(file, *table_, pass, sink);
    else
        loadOrientationData(file, pass, sink);
    buffer.flush();
}

} // namespace stereonet
