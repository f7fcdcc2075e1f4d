#pragma once

#include "platform/process.h"
#include "stereonet/core/records.h"
#include "stereonet/diagram/record_source.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace orivex::app {

// The scratch record file of one diagram: the ordinary data after loading.
inline const std::string scratchFileName = "ORIVEX.WKS";
constexpr int orientationRecordSize = 13;
constexpr int storedRealSize = 6;

using StoredReal = std::array<unsigned char, storedRealSize>;
using StoredRecord = std::array<unsigned char, orientationRecordSize>;

// A Real in 6 bytes with 40 significant bits, rounded half to even. The
// magnitude is 0.1bbb...b (binary, 40 digits) times 2^(e - 128), where e is
// byte 0 and the 39 b are bytes 1 to 5, least significant first; the top bit
// of byte 5 is the sign. e = 0 stands for zero. Magnitudes below 2^-128 are
// stored as zero; isStorableReal tells which values fit (the writer refuses
// the others).
bool isStorableReal(double value);
StoredReal encodeStoredReal(double value);
double decodeStoredReal(const unsigned char* bytes);

// Bytes 0-5 azimuth, 6-11 colatitude, 12 sense.
StoredRecord encodeOrientationRecord(const stereonet::OrientationRecord& record);
// The same into bytes[0] to bytes[12].
void encodeOrientationRecord(const stereonet::OrientationRecord& record, unsigned char* bytes);
stereonet::OrientationRecord decodeOrientationRecord(const StoredRecord& bytes);

// The file of 13-byte records, written while loading and then read from its
// first record by each later stage. It is erased when the diagram is done,
// and also when the program fails or is interrupted while it exists.
class ScratchRecordFile : public stereonet::RecordSink, public stereonet::RecordSource {
  public:
    ScratchRecordFile() = default;
    ~ScratchRecordFile();
    ScratchRecordFile(const ScratchRecordFile&) = delete;
    ScratchRecordFile& operator=(const ScratchRecordFile&) = delete;

    // Creates the file anew (see createFixedNameFile: an ordinary file of
    // that name is replaced, a symbolic link refused).
    void create(const std::string& path = scratchFileName);
    void append(const stereonet::OrientationRecord& record);
    void add(const stereonet::OrientationRecord& record) override { append(record); }
    // A block in one write.
    void addBlock(stereonet::RecordBlock records) override;
    // Every record from the first, read and decoded a block at a time; a
    // file holding fewer than were appended ends the program, as
    // forEachScratchRecord does, after the records before the fault.
    void forEachBlock(const std::function<void(stereonet::RecordBlock)>& visit) override;
    // Back to the first record, for reading.
    void rewind();
    // The next record, or false after the last one.
    bool readNext(stereonet::OrientationRecord& record);
    void closeAndErase();
    bool isOpen() const { return file_ != nullptr; }
    std::int32_t recordCount() const { return recordCount_; }
    const std::string& path() const { return path_; }

  private:
    void writeBytes(const unsigned char* bytes, std::size_t size);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::optional<orivex::platform::ScratchFileGuard> guard_;
    std::int32_t recordCount_ = 0;
    bool reading_ = false;
};

// Reads the first count records from the start of the file, one at a time,
// and hands each to visit; a file holding fewer ends the program.
template <typename Visit>
void forEachScratchRecord(ScratchRecordFile& scratch, std::int32_t count, Visit visit) {
    scratch.rewind();
    stereonet::OrientationRecord record;
    for (std::int32_t n = 0; n < count; ++n) {
        if (!scratch.readNext(record))
            orivex::platform::failWith("reading " + scratch.path(), "the file ends after " + std::to_string(n) +
                                                      " of " + std::to_string(count) + " records");
        visit(record);
    }
}

} // namespace orivex::app
