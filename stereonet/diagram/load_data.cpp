#include "stereonet/diagram/load_data.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>

using orivex::platform::InputFile;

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
    void addBlock(RecordBlock records) override { buffer_.addBlock(records); }

  private:
    BlockBuffer& buffer_;
};

// A datum ready for the diagram, as turn makes it.
struct TurnedDatum {
    LoadedDirection direction;
    char directionLetter = 'L';
    char symbolLetter = 'N';
    float weight = 1.0f;
};

// What turns a datum's line into its direction on the plot: a value of its
// own, so that workers turning data side by side share nothing with the
// diagram the loader fills.
struct DatumTurner {
    Hemisphere plotHemisphere = Hemisphere::Lower;
    Hemisphere dataHemisphere = Hemisphere::Lower;
    std::optional<RotationAxis> rotation;
    std::optional<SamplingLine> terzaghi;

    // An ordinary line where the sampling line weights planes: no weight
    // can be given to it.
    bool refused(const DataLine& datum) const {
        return terzaghi && datum.symbolLetter == 'N' && datum.directionLetter == 'L';
    }

    // The datum's line or pole in the lower hemisphere, rotated when the
    // diagram asks for it, turned to the plot's hemisphere. With rotated
    // given, the datum's line of the rotated-data file is added to it.
    TurnedDatum turn(const DataLine& datum, char separator, std::string* rotated) const {
        // The readers take angles within -360 to 360 only, so every direction
        // is one the interactive program's scratch record can hold.
        LoadedDirection direction = directionOfDatum(datum, dataHemisphere);
        double weight = datum.weight;
        if (terzaghi)
            weight = terzaghiWeight(*terzaghi, unitVector(direction.azimuth, direction.colatitude));
        if (rotation)
            rotateDirection(direction.azimuth, direction.colatitude, direction.sense, *rotation);
        if (rotated)
            *rotated += dataLineText(rotatedDataLine(datum.directionLetter, datum.symbolLetter,
                                                     direction, plotHemisphere),
                                     7, 2, separator);
        if (plotHemisphere == Hemisphere::Upper)
            direction.azimuth += std::numbers::pi;
        return {direction, datum.directionLetter, datum.symbolLetter, static_cast<float>(weight)};
    }
};

// What every datum goes through, from whichever file it came.
class DatumLoader {
  public:
    DatumLoader(Diagram& diagram, RecordSink& sink, const TextWriter& rotatedText)
        : diagram_(diagram), sink_(sink), rotatedText_(rotatedText) {
        LoadedData& data = diagram.data;
        data.sampleSize = 0;
        data.planeCount = 0;
        data.weighted = diagram.settings.terzaghi.has_value();
        data.weightTotal = 0;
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

    // The data carry the weights of a table's column.
    void weighByColumn(const TableOptions& options) {
        if (options.weightColumn)
            diagram_.data.weighted = true;
    }

    DatumTurner turner() const {
        return {diagram_.settings.hemisphere, dataHemisphere_, diagram_.rotation,
                diagram_.settings.terzaghi};
    }

    // The record of an ordinary datum, as the sink gets it.
    static OrientationRecord recordOf(const TurnedDatum& datum) {
        const LoadedDirection& direction = datum.direction;
        return {direction.azimuth, direction.colatitude, static_cast<std::int8_t>(direction.sense),
                datum.directionLetter != 'L', datum.weight};
    }

    // A turned datum into the diagram: an ordinary one counted and handed
    // to the sink, a special one kept while there is room.
    void take(const TurnedDatum& datum) {
        LoadedData& data = diagram_.data;
        const LoadedDirection& direction = datum.direction;
        if (datum.symbolLetter == 'N') {
            ++data.sampleSize;
            if (datum.directionLetter != 'L')
                ++data.planeCount;
            data.weightTotal += fixedWeight(datum.weight);
            sink_.add(recordOf(datum));
        } else if (data.specialCount < maxSpecialData) {
            data.specialData[data.specialCount] = {direction.azimuth, direction.colatitude,
                                                   datum.symbolLetter,
                                                   static_cast<std::int16_t>(direction.sense)};
            ++data.specialCount;
        } else {
            ++data.specialLeftOut;
        }
    }

    // Ordinary data turned elsewhere, planes of them; the sink may keep
    // the vector's storage.
    void takeOrdinary(std::vector<OrientationRecord>& records, int planes, WeightTotal weights) {
        diagram_.data.sampleSize += static_cast<int>(records.size());
        diagram_.data.planeCount += planes;
        diagram_.data.weightTotal += weights;
        sink_.addRecords(records);
    }

    void add(const DataLine& datum, char separator, const std::string& path, long line) {
        // A letter of no known direction would put the plane anywhere; the
        // line is to be mended instead.
        if (!isDirectionLetter(datum.directionLetter))
            throw Error(path, line,
                        shownLetter(datum.directionLetter) +
                            " is not a direction letter (L, P, N, E, S or W)");
        if (!linesVisit_ && turner().refused(datum))
            throw Error(path, line, terzaghiLineRefusal);
        if (linesVisit_)
            lines_.push_back(datum);
        std::string rotated;
        const TurnedDatum turned =
            turner().turn(datum, separator, rotatedText_ ? &rotated : nullptr);
        if (rotatedText_)
            rotatedText_(rotated);
        take(turned);
    }

    bool writesRotated() const { return static_cast<bool>(rotatedText_); }
    void writeRotated(std::string_view text) const { rotatedText_(text); }

    // The data lines themselves to visit, in the file's order, instead of
    // records for the sink (which then gets only those read one at a time).
    void keepLines(const DataLinesVisit& visit) { linesVisit_ = &visit; }
    bool keepsLines() const { return linesVisit_ != nullptr; }
    // Those a worker read, after those read one at a time before them.
    void takeLines(std::vector<DataLine>& lines) {
        finishLines();
        if (!lines.empty())
            (*linesVisit_)(lines);
    }
    void finishLines() {
        if (!lines_.empty())
            (*linesVisit_)(lines_);
        lines_.clear();
    }

  private:
    Diagram& diagram_;
    RecordSink& sink_;
    const TextWriter& rotatedText_;
    const DataLinesVisit* linesVisit_ = nullptr;
    std::vector<DataLine> lines_;
    Hemisphere dataHemisphere_ = Hemisphere::Lower;
};

// What the one-line reader made of the bytes at hand.
enum class OneDatum { Taken, EndOfData, NeedsMore, Fault };

// The data lines of an .ORX.
class OrxLines {
  public:
    explicit OrxLines(InputFile& file) : file_(file) {}

    // A well-formed line of a known direction letter.
    std::size_t parse(std::string_view text, DataLineRead& read) const {
        const std::size_t taken = wellFormedDataLine(text, read);
        return taken > 0 && isDirectionLetter(read.line.directionLetter) ? taken : 0;
    }

    // The one-line reader on the bytes of text, as if they began at line
    // 1 of the data file: the datum in read, the bytes and lines it took.
    // NeedsMore when it reached their end, where the file may go on.
    OneDatum readInMemory(std::string_view text, DataLineRead& read, std::size_t& taken,
                          long& lines) const {
        InputFile bytes;
        bytes.openBytes(text, file_.path(), 1);
        try {
            if (atEndOfData(bytes))
                return bytes.position() == text.size() ? OneDatum::NeedsMore : OneDatum::EndOfData;
            read = readCheckedDataLine(bytes);
        } catch (const Error&) {
            return bytes.position() == text.size() ? OneDatum::NeedsMore : OneDatum::Fault;
        }
        // A line end as the last byte may be the CR of a CR LF.
        if (bytes.position() == text.size())
            return OneDatum::NeedsMore;
        if (!isDirectionLetter(read.line.directionLetter))
            return OneDatum::Fault;
        taken = bytes.position();
        lines = bytes.lineNumber() - 1;
        return OneDatum::Taken;
    }

    // The bytes not parsed back to the file, which has to be at the start of
    // a line (line); then the next datum as the one-line reader reads it
    // from the file.
    bool readFromFile(std::string_view rest, long& line, DatumLoader& loader) {
        file_.putBack(rest, line);
        if (atEndOfData(file_))
            return false;
        const long datumLine = file_.lineNumber();
        DataLineRead read;
        if (!readWellFormedDataLine(file_, read))
            read = readCheckedDataLine(file_);
        loader.add(read.line, read.separator, file_.path(), datumLine);
        line = file_.lineNumber();
        return true;
    }
    void readToEnd(std::string_view rest, long line, DatumLoader& loader) {
        if (readFromFile(rest, line, loader))
            while (readFromFile({}, line, loader)) {
            }
    }

  private:
    InputFile& file_;
};

// The rows of a table: plain lines in place, the rest by the table reader.
class TableLines {
  public:
    TableLines(InputFile& file, TableReader& table) : file_(file), table_(table) {}

    std::size_t parse(std::string_view text, DataLineRead& read) const {
        read.separator = ' ';
        return table_.plainRow(text, read.line);
    }
    // A row other than a plain line may run on into lines of its own
    // (quoted cells): the table reader reads it from the file.
    OneDatum readInMemory(std::string_view, DataLineRead&, std::size_t&, long&) const {
        return OneDatum::NeedsMore;
    }
    bool readFromFile(std::string_view rest, long& line, DatumLoader& loader) {
        file_.putBack(rest, line);
        table_.resumeAfter(line - 1);
        DataLine datum;
        long datumLine = 0;
        if (!table_.next(datum, datumLine))
            return false;
        loader.add(datum, ' ', file_.path(), datumLine);
        line = table_.linesRead() + 1;
        file_.putBack(table_.takeReadAhead(), line);
        return true;
    }
    void readToEnd(std::string_view rest, long line, DatumLoader& loader) {
        file_.putBack(rest, line);
        table_.resumeAfter(line - 1);
        DataLine datum;
        long datumLine = 0;
        while (table_.next(datum, datumLine))
            loader.add(datum, ' ', file_.path(), datumLine);
    }

  private:
    InputFile& file_;
    TableReader& table_;
};

// The data lines of a data file after its header (Lines: the .ORX's or a
// table's), read a batch of a few megabytes at a time. Each batch is cut into slabs of whole lines,
// and the workers parse and turn the data of every slab side by side while the next batch is read;
// the data then go to the loader in the file's order. A well-formed line is read in place
// (wellFormedDataLine); any other datum by the one-line reader over the bytes in memory, as long as
// it can be read without what follows them. What a worker cannot settle (a fault, a datum that may
// go on past its slab, the end of the data) ends its slab and is left to the calling thread, which
// reads on from there over the whole batch and else from the file itself (Lines::readFromFile). So
// whatever the file holds, the diagram, the rotated lines and the first fault are those of reading
// one line after another.
template <typename Lines> class LineBatches {
  public:
    LineBatches(InputFile& file, Lines& lines, DatumLoader& loader, int threads, long line)
        : file_(file), lines_(lines), loader_(loader), threads_(threads), line_(line) {}

    ~LineBatches() {
        // Workers may still parse a batch of this object.
        if (pool_) {
            try {
                pool_->wait();
            } catch (...) {
            }
        }
    }

    void run() {
        for (;;) {
            Batch* current = &batches_[0];
            Batch* next = &batches_[1];
            if (!read(*current)) {
                if (!readFromFile(takeCarry()))
                    return;
                continue;
            }
            parse(*current);
            for (;;) {
                // The next batch is read while the workers parse this one.
                const bool nextRead = read(*next);
                pool_->wait();
                if (nextRead)
                    parse(*next);
                const std::optional<std::size_t> left = consume(*current);
                if (left) {
                    // The rest of this batch and all that was read after it
                    // go back to the file.
                    pool_->wait();
                    std::string rest(current->text.get() + *left, current->cut - *left);
                    if (nextRead) {
                        rest.append(next->text.get(), next->size);
                        carry_.clear();
                    } else {
                        rest += takeCarry();
                    }
                    if (!readFromFile(rest))
                        return;
                    break;
                }
                if (!nextRead) {
                    if (!readFromFile(takeCarry()))
                        return;
                    break;
                }
                std::swap(current, next);
            }
        }
    }

    // The rows of a table that the batches skipped.
    long withoutOrientation() const { return withoutOrientation_; }
    long leftOut() const { return leftOut_; }

  private:
    static constexpr std::size_t batchBytes = std::size_t{4} << 20;
    static constexpr std::size_t slabBytes = std::size_t{64} << 10;
    // Below this a batch is parsed on the calling thread: starting the
    // workers would cost more than they save.
    static constexpr std::size_t parallelBytes = std::size_t{256} << 10;
    static constexpr int mostReadsFromFile = 64;

    // The data of a stretch of a batch, as parseRange leaves them.
    struct Slab {
        std::size_t first = 0;
        std::size_t last = 0;
        // The ordinary data in order and how many of them are planes; the
        // special data in order (they do not go to the sink).
        std::vector<OrientationRecord> records;
        int planes = 0;
        WeightTotal weights = 0;
        std::vector<TurnedDatum> special;
        // Every datum's line, when the loader keeps them.
        std::vector<DataLine> dataLines;
        std::string rotated;
        // A table's rows skipped, as TableReader counts them.
        long withoutOrientation = 0;
        long leftOut = 0;
        // The bytes and lines parsed from first.
        std::size_t taken = 0;
        long lines = 0;
    };

    // A batch's bytes in memory that the machine may give in pages of 2 MiB:
    // the first reading of a batch then faults in two pages, not a thousand.
    struct BatchTextFree {
        void operator()(char* text) const { std::free(text); }
    };
    static std::unique_ptr<char[], BatchTextFree> batchText() {
        constexpr std::size_t hugePage = std::size_t{2} << 20;
        static_assert(batchBytes % hugePage == 0);
        void* text = std::aligned_alloc(hugePage, batchBytes);
        if (!text)
            throw std::bad_alloc();
        ::madvise(text, batchBytes, MADV_HUGEPAGE);
        return std::unique_ptr<char[], BatchTextFree>(static_cast<char*>(text));
    }

    struct Batch {
        std::unique_ptr<char[], BatchTextFree> text = batchText();
        // The bytes read, and the end of the whole lines among them.
        std::size_t size = 0;
        std::size_t cut = 0;
        std::vector<Slab> slabs;
        std::size_t slabCount = 0;
    };

    std::string takeCarry() {
        std::string carry;
        carry.swap(carry_);
        return carry;
    }

    // Where the line end at text[k] finishes, or 0 when text[k] ends no
    // line that can be seen whole: a CR whose next byte is not in text may
    // be the first of a CR LF.
    static std::size_t afterLineEnd(const char* text, std::size_t size, std::size_t k) {
        if (text[k] == '\n')
            return k + 1;
        if (text[k] == '\r' && k + 1 < size && text[k + 1] != '\n')
            return k + 1;
        return 0;
    }

    // The carried bytes and the next from the file; false when they hold no
    // whole line (then all of them are carried).
    bool read(Batch& batch) {
        std::memcpy(batch.text.get(), carry_.data(), carry_.size());
        batch.size = carry_.size();
        if (!pool_) {
            // The first bytes alone: when there are enough of them for the
            // workers, their threads start while the rest is read.
            const std::size_t first = std::min(parallelBytes, batchBytes - batch.size);
            const std::size_t got = file_.readBlock(batch.text.get() + batch.size, first);
            batch.size += got;
            if (got == first && threads_ > 1) {
                pool_ = std::make_unique<WorkerPool>(std::max(1, threads_ - 1));
                // As many as a whole batch has slabs.
                pool_->prestart(batchBytes / slabBytes);
            }
        }
        batch.size += file_.readBlock(batch.text.get() + batch.size, batchBytes - batch.size);
        const char* text = batch.text.get();
        batch.cut = 0;
        for (std::size_t k = batch.size; k-- > 0;) {
            if (const std::size_t end = afterLineEnd(text, batch.size, k)) {
                batch.cut = end;
                break;
            }
        }
        carry_.assign(text + batch.cut, batch.size - batch.cut);
        if (batch.cut == 0)
            return false;
        batch.slabCount = 0;
        for (std::size_t first = 0; first < batch.cut;) {
            std::size_t last = batch.cut;
            for (std::size_t k = first + slabBytes; k < batch.cut; ++k) {
                if (const std::size_t end = afterLineEnd(text, batch.size, k)) {
                    last = end;
                    break;
                }
            }
            if (batch.slabCount == batch.slabs.size())
                batch.slabs.emplace_back();
            Slab& slab = batch.slabs[batch.slabCount++];
            slab.first = first;
            slab.last = last;
            first = last;
        }
        return true;
    }

    // The data of text [first, last) of the batch into slab, every datum
    // turned; stops at the first one it cannot settle within the range.
    void parseRange(const Batch& batch, std::size_t first, std::size_t last, Slab& slab) const {
        slab.first = first;
        slab.last = last;
        // The records' storage was handed to the sink: a new one, filled
        // here, so that its memory is first touched by this worker.
        slab.records.clear();
        // A caller of the lines alone has no use for the records.
        const bool keepsLines = loader_.keepsLines();
        if (!keepsLines)
            slab.records.reserve((last - first) / 16 + 1);
        slab.planes = 0;
        slab.weights = 0;
        slab.special.clear();
        slab.dataLines.clear();
        slab.rotated.clear();
        slab.lines = 0;
        slab.withoutOrientation = 0;
        slab.leftOut = 0;
        std::string* rotated = loader_.writesRotated() ? &slab.rotated : nullptr;
        const DatumTurner turner = loader_.turner();
        const char* text = batch.text.get();
        std::size_t at = first;
        DataLineRead read;
        while (at < last) {
            std::size_t taken = lines_.parse(std::string_view(text + at, batch.size - at), read);
            long lines = 1;
            if (taken == 0 && lines_.readInMemory(std::string_view(text + at, last - at), read,
                                                  taken, lines) != OneDatum::Taken)
                break;
            if (read.line.directionLetter == TableReader::skippedRow ||
                read.line.directionLetter == TableReader::leftOutRow) {
                // A table's row with no datum: a note, or one --where leaves out.
                ++(read.line.directionLetter == TableReader::skippedRow ? slab.withoutOrientation
                                                                        : slab.leftOut);
                at += taken;
                slab.lines += lines;
                continue;
            }
            if (keepsLines) {
                slab.dataLines.push_back(read.line);
                at += taken;
                slab.lines += lines;
                continue;
            }
            // Left to the one-line reading, which names its line.
            if (turner.refused(read.line))
                break;
            const TurnedDatum datum = turner.turn(read.line, read.separator, rotated);
            if (datum.symbolLetter == 'N') {
                slab.records.push_back(DatumLoader::recordOf(datum));
                slab.planes += datum.directionLetter != 'L';
                slab.weights += fixedWeight(datum.weight);
            } else {
                slab.special.push_back(datum);
            }
            at += taken;
            slab.lines += lines;
        }
        slab.taken = at - first;
    }

    void parse(Batch& batch) {
        if (!pool_)
            // The calling thread takes the parsed slabs while the workers
            // parse the next batch: one core is left to it.
            pool_ = std::make_unique<WorkerPool>(
                batch.cut >= parallelBytes ? std::max(1, threads_ - 1) : 1);
        pool_->start(batch.slabCount, 1, [this, &batch](int, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k)
                parseRange(batch, batch.slabs[k].first, batch.slabs[k].last, batch.slabs[k]);
        });
    }

    void take(Slab& slab) {
        if (loader_.keepsLines())
            loader_.takeLines(slab.dataLines);
        if (!slab.rotated.empty())
            loader_.writeRotated(slab.rotated);
        loader_.takeOrdinary(slab.records, slab.planes, slab.weights);
        for (const TurnedDatum& datum : slab.special)
            loader_.take(datum);
        line_ += slab.lines;
        withoutOrientation_ += slab.withoutOrientation;
        leftOut_ += slab.leftOut;
    }

    // The batch's data to the loader in order: the workers' slabs, and
    // where they stopped the one-line reader over the rest of the batch,
    // after which the next slab is parsed here unless the reading came
    // back to its start. The offset from which the file has to be read
    // when the batch's bytes are not enough, or nothing.
    std::optional<std::size_t> consume(Batch& batch) {
        std::size_t at = 0;
        std::size_t k = 0;
        while (at < batch.cut) {
            while (batch.slabs[k].last <= at)
                ++k;
            Slab& slab = batch.slabs[k];
            if (at != slab.first)
                parseRange(batch, at, slab.last, here_);
            Slab& parsed = at == slab.first ? slab : here_;
            take(parsed);
            at += parsed.taken;
            if (at == slab.last)
                continue;
            DataLineRead read;
            std::size_t taken = 0;
            long lines = 0;
            const std::string_view rest(batch.text.get() + at, batch.cut - at);
            switch (lines_.readInMemory(rest, read, taken, lines)) {
            case OneDatum::Taken:
                // Its direction letter is known to be right.
                loader_.add(read.line, read.separator, file_.path(), line_);
                at += taken;
                line_ += lines;
                break;
            case OneDatum::EndOfData:
                // The data end here: what the file reader finds too.
            case OneDatum::NeedsMore:
            case OneDatum::Fault:
                // The file reader reports the fault as it stands.
                return at;
            }
        }
        return std::nullopt;
    }

    // The bytes not parsed back to the file, then the next datum as the
    // file's own reader reads it; false at the end of the data. A file whose
    // lines keep sending the reading back here (quoted cells in every row,
    // say) is read on to its end so, without batches.
    bool readFromFile(std::string_view rest) {
        if (++fromFile_ > mostReadsFromFile) {
            lines_.readToEnd(rest, line_, loader_);
            return false;
        }
        return lines_.readFromFile(rest, line_, loader_);
    }

    InputFile& file_;
    Lines& lines_;
    DatumLoader& loader_;
    int threads_;
    int fromFile_ = 0;
    long line_;
    long withoutOrientation_ = 0;
    long leftOut_ = 0;
    std::string carry_;
    std::array<Batch, 2> batches_;
    // A stretch parsed on the calling thread.
    Slab here_;
    std::unique_ptr<WorkerPool> pool_;
};

} // namespace

void loadOrientationData(InputFile& dataFile, Diagram& diagram, RecordSink& sink,
                         const TextWriter& rotatedText) {
    DatumLoader loader(diagram, sink, rotatedText);
    loader.start(readHeaderLine(dataFile, 80), dataFile.path());
    OrxLines lines(dataFile);
    LineBatches<OrxLines>(dataFile, lines, loader, threadCountOf(0),
                          dataFile.lineNumber())
        .run();
}

void readOrxDataLines(InputFile& dataFile, int threads, const DataLinesVisit& visit) {
    Diagram unplotted = prepareDiagram(DiagramSettings{});
    DiscardingSink none;
    const TextWriter noRotatedText;
    DatumLoader loader(unplotted, none, noRotatedText);
    loader.keepLines(visit);
    OrxLines lines(dataFile);
    LineBatches<OrxLines>(dataFile, lines, loader, threadCountOf(threads), dataFile.lineNumber())
        .run();
    loader.finishLines();
}

TableRowsSkipped readTableDataLines(InputFile& tableFile, TableReader& table, int threads,
                                    const DataLinesVisit& visit) {
    Diagram unplotted = prepareDiagram(DiagramSettings{});
    DiscardingSink none;
    const TextWriter noRotatedText;
    DatumLoader loader(unplotted, none, noRotatedText);
    loader.keepLines(visit);
    const long line = table.linesRead() + 1;
    tableFile.putBack(table.takeReadAhead(), line);
    TableLines lines(tableFile, table);
    LineBatches<TableLines> batches(tableFile, lines, loader, threadCountOf(threads), line);
    batches.run();
    loader.finishLines();
    return {batches.withoutOrientation() + table.rowsWithoutOrientation(),
            batches.leftOut() + table.rowsLeftOut()};
}

HeaderLine tableHeaderLine(const TableReader& table, const std::string& path) {
    if (table.headerLine())
        return *table.headerLine();
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > 72)
        name.resize(72);
    return {"Lower", " * ", name};
}

TableRowsSkipped loadTableData(InputFile& tableFile, const TableOptions& options, Diagram& diagram,
                               RecordSink& sink, const TextWriter& rotatedText) {
    DatumLoader loader(diagram, sink, rotatedText);
    loader.weighByColumn(options);
    TableReader table(tableFile, options);
    loader.start(tableHeaderLine(table, tableFile.path()), tableFile.path());
    // The rows after the header, from the bytes the reader read ahead on.
    const long line = table.linesRead() + 1;
    tableFile.putBack(table.takeReadAhead(), line);
    TableLines lines(tableFile, table);
    LineBatches<TableLines> batches(tableFile, lines, loader,
                                    threadCountOf(0), line);
    batches.run();
    return {batches.withoutOrientation() + table.rowsWithoutOrientation(),
            batches.leftOut() + table.rowsLeftOut()};
}

std::string tableReadingSummary(long data, const TableRowsSkipped& skipped) {
    std::string text = std::to_string(data) + (data == 1 ? " datum" : " data");
    if (skipped.withoutOrientation > 0)
        text += "; " + std::to_string(skipped.withoutOrientation) +
                (skipped.withoutOrientation == 1 ? " row" : " rows") +
                " without an orientation skipped";
    if (skipped.leftOut > 0)
        text += "; " + std::to_string(skipped.leftOut) + (skipped.leftOut == 1 ? " row" : " rows") +
                " left out by --where";
    return text;
}

void loadTableGroups(InputFile& tableFile, const TableOptions& options,
                     const TableRowRoute& route) {
    TableReader table(tableFile, options);
    const HeaderLine header = tableHeaderLine(table, tableFile.path());
    route(table, nullptr, 0);
    const TextWriter noRotatedText;
    std::vector<std::pair<Diagram*, std::unique_ptr<DatumLoader>>> loaders;
    DataLine datum;
    long line = 0;
    while (table.next(datum, line)) {
        const std::optional<TableRowGroup> group = route(table, &datum, line);
        if (!group)
            continue;
        auto found = std::find_if(loaders.begin(), loaders.end(),
                                  [&](const auto& entry) { return entry.first == group->diagram; });
        if (found == loaders.end()) {
            auto loader =
                std::make_unique<DatumLoader>(*group->diagram, *group->sink, noRotatedText);
            loader->start(header, tableFile.path());
            loader->weighByColumn(options);
            loaders.emplace_back(group->diagram, std::move(loader));
            found = std::prev(loaders.end());
        }
        found->second->add(datum, ' ', tableFile.path(), line);
    }
}

std::string specialDataLeftOutNotice(const LoadedData& data) {
    if (data.specialLeftOut <= 0)
        return "";
    return "More than " + std::to_string(maxSpecialData) +
           " special data: " + std::to_string(data.specialLeftOut) + " left out of this diagram.";
}

std::optional<FileVersion> fileVersionOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error)
        return std::nullopt;
    const auto changed = fs::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return FileVersion{static_cast<std::uint64_t>(size),
                       static_cast<std::int64_t>(changed.time_since_epoch().count())};
}

void checkFileUnchanged(const std::string& path, const FileVersion& version) {
    if (fileVersionOf(path) != version)
        throw Error(path, "changed while it was read");
}

void DataFileRecords::forEachBlock(const std::function<void(RecordBlock)>& visit) {
    auto unchanged = [this] {
        if (version_)
            checkFileUnchanged(path_, *version_);
    };
    unchanged();
    try {
        InputFile file(path_);
        Diagram pass = diagram_;
        BlockBuffer buffer(visit);
        ForwardingSink sink(buffer);
        if (table_)
            loadTableData(file, *table_, pass, sink);
        else
            loadOrientationData(file, pass, sink);
        buffer.flush();
    } catch (const Error& error) {
        unchanged();
        if (error.file() == path_ && shownPath_ != path_)
            throw Error(shownPath_, error.line(), error.reason());
        throw;
    }
    unchanged();
}

} // namespace stereonet
