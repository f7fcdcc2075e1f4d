/*
 * Stores orientation records on disk as 13 bytes each, two 6-byte reals and a sense byte, and
 * reads them back in order. The encoding half touches no file; ScratchRecordFile adds the file,
 * its count and its guard. A file is created, filled through append or addBlock, rewound, and read
 * one record or one block at a time. reading_ holds which way the stream is going, and writing
 * after reading first moves to the end. Failed steps go to failWith or failWithErrno, which the
 * code relies on not to return.
 */
#include "apps/orivex/scratch_file.h"

#include "platform/files.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

using orivex::platform::createFixedNameFile;
using orivex::platform::failWith;
using orivex::platform::failWithErrno;

namespace orivex::app {

using namespace stereonet;

namespace {

// Added to an exponent whose fraction lies in [0.5, 1): 1.0 is 0.5 times 2^1, so its exponent byte
// is 129.
constexpr int exponentBias = 128;
constexpr int significantBits = 40;
// The highest of the 40 bits is 1 for nonzero values, so it is left out of the bytes and the sign
// takes its place.
constexpr std::uint64_t leadingBit = std::uint64_t{1} << (significantBits - 1);

} // namespace

bool isStorableReal(double value) {
    // 2^127 less half a unit of the 40th bit.
    constexpr double limit = 0x1p127 - 0x1p86;
    if (!std::isfinite(value))
        return false;
    // Strictly below, since the limit lies halfway between 2^127 - 2^87, the largest stored value,
    // and 2^127; half to even would round it up to an exponent byte of 256.
    return std::fabs(value) < limit;
}

namespace {

// The six bytes of a stored real written to bytes: into the caller's
// buffer, not a value of their own, which the processor would have to put
// together again from six single stores.
void storeReal(double value, unsigned char* bytes) {
    // Cleared first, so that the early returns leave a stored zero.
    std::memset(bytes, 0, storedRealSize);
    if (value == 0.0 || !std::isfinite(value))
        return;
    int exponent = 0;
    std::uint64_t significand = 0;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto binaryExponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (binaryExponent != 0) {
        // A normal double: its 53-bit significand rounded to 40 bits, half
        // to even, in integers (what frexp and nearbyint give below).
        const std::uint64_t full =
            (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        constexpr int dropped = 53 - significantBits;
        constexpr std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        significand = full >> dropped;
        const std::uint64_t rest = full & ((std::uint64_t{1} << dropped) - 1);
        // With 13 bits dropped, a rest of 4096 is the tie: an odd significand goes up, an even one
        // stays.
        if (rest > half || (rest == half && (significand & 1) != 0))
            ++significand;
        // The double's exponent is biased by 1023 for a fraction in [1, 2); taking off 1022 gives
        // the exponent for [0.5, 1), so 1.0 yields 1.
        exponent = binaryExponent - 1022;
    } else {
        double fraction = std::frexp(std::fabs(value), &exponent); // in [0.5, 1)
        // Rounded to 40 bits, half to even as the default rounding mode does.
        significand =
            static_cast<std::uint64_t>(std::nearbyint(std::ldexp(fraction, significantBits)));
    }
    // Rounding up forty ones gives 2^40, which no longer fits 40 bits; the same value is 2^39 with
    // the exponent one higher.
    if (significand == (leadingBit << 1)) {
        significand = leadingBit;
        ++exponent;
    }
    int biased = exponent + exponentBias;
    if (biased <= 0)
        return;
    std::uint64_t below = significand - leadingBit;
    // Too large a value becomes the largest magnitude, with its sign; addBlock refuses such values
    // before they get here.
    if (biased > 255) {
        biased = 255;
        below = leadingBit - 1;
    }
    // For -1.5 the exponent is 1 and below is 2^38, so the bytes are 129, 0, 0, 0, 0, 192: 64 from
    // below and 128 for the sign.
    bytes[0] = static_cast<unsigned char>(biased);
    for (int i = 1; i < storedRealSize; ++i) {
        bytes[i] = static_cast<unsigned char>(below & 0xFF);
        below >>= 8;
    }
    if (value < 0.0)
        bytes[5] |= 0x80;
}

} // namespace

StoredReal encodeStoredReal(double value) {
    StoredReal bytes{};
    storeReal(value, bytes.data());
    return bytes;
}

double decodeStoredReal(const unsigned char* bytes) {
    if (bytes[0] == 0)
        return 0.0;
    std::uint64_t below = 0;
    for (int i = storedRealSize - 1; i >= 1; --i)
        below = (below << 8) | (i == 5 ? bytes[i] & 0x7F : bytes[i]);
    // (2^39 + below) times 2^(e - 168) is a normal double of exponent
    // e - 129 whose fraction is below's 39 bits followed by 13 zeros.
    const std::uint64_t exponent = static_cast<std::uint64_t>(bytes[0]) - 129 + 1023;
    const std::uint64_t sign = (bytes[5] & 0x80) ? std::uint64_t{1} << 63 : 0;
    // The bytes 129, 0, 0, 0, 0, 192 give exponent 1023, a fraction field of 2^51 and the sign,
    // which is -1.5.
    return std::bit_cast<double>(sign | (exponent << 52) | (below << 13));
}

void encodeOrientationRecord(const OrientationRecord& record, unsigned char* bytes) {
    storeReal(record.azimuth, bytes);
    storeReal(record.colatitude, bytes + storedRealSize);
    bytes[12] = static_cast<unsigned char>(record.sense);
}

StoredRecord encodeOrientationRecord(const OrientationRecord& record) {
    StoredRecord bytes{};
    encodeOrientationRecord(record, bytes.data());
    return bytes;
}

OrientationRecord decodeOrientationRecord(const StoredRecord& bytes) {
    OrientationRecord record;
    record.azimuth = decodeStoredReal(bytes.data());
    record.colatitude = decodeStoredReal(bytes.data() + storedRealSize);
    record.sense = static_cast<std::int8_t>(bytes[12]);
    return record;
}

ScratchRecordFile::~ScratchRecordFile() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    guard_.reset();
}

void ScratchRecordFile::create(const std::string& path) {
    closeAndErase();
    path_ = path;
    file_ = createFixedNameFile(path, "w+b");
    // Guarded once it is made, so that a link refused in its place stays; a
    // file left by an interruption between the two goes with the next run.
    guard_.emplace(path);
    recordCount_ = 0;
    reading_ = false;
}

void ScratchRecordFile::append(const OrientationRecord& record) {
    addBlock(stereonet::RecordBlock(&record, 1));
}

void ScratchRecordFile::addBlock(stereonet::RecordBlock records) {
    if (!file_)
        failWith("writing " + path_, "the file is not open");
    // C requires a seek between reading and writing on one stream; going to the end also keeps the
    // records already there.
    if (reading_) {
        if (std::fseek(file_, 0, SEEK_END) != 0)
            failWithErrno("writing " + path_);
        reading_ = false;
    }
    std::vector<unsigned char> bytes(records.size() * orientationRecordSize);
    std::size_t encoded = 0;
    for (const OrientationRecord& record : records) {
        // The records before a direction too large to store are written.
        if (!isStorableReal(record.azimuth) || !isStorableReal(record.colatitude)) {
            // The count is raised by what was written, so it still matches the file.
            writeBytes(bytes.data(), encoded * orientationRecordSize);
            recordCount_ += static_cast<std::int32_t>(encoded);
            failWith("writing " + path_, "a direction too large to store");
        }
        encodeOrientationRecord(record, bytes.data() + encoded * orientationRecordSize);
        ++encoded;
    }
    writeBytes(bytes.data(), bytes.size());
    recordCount_ += static_cast<std::int32_t>(encoded);
}

void ScratchRecordFile::writeBytes(const unsigned char* bytes, std::size_t size) {
    if (size > 0 && std::fwrite(bytes, 1, size, file_) != size)
        failWithErrno("writing " + path_);
}

void ScratchRecordFile::rewind() {
    if (!file_)
        failWith("reading " + path_, "the file is not open");
    // Flushing brings out write errors that buffering had put off, before reading begins.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        failWithErrno("reading " + path_);
    reading_ = true;
}

bool ScratchRecordFile::readNext(OrientationRecord& record) {
    if (!file_)
        failWith("reading " + path_, "the file is not open");
    if (!reading_)
        failWith("reading " + path_, "the file was not rewound for reading");
    StoredRecord bytes{};
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
    if (got == bytes.size()) {
        record = decodeOrientationRecord(bytes);
        return true;
    }
    if (std::ferror(file_))
        failWithErrno("reading " + path_);
    // The end is regular only on a record boundary; 1 to 12 leftover bytes mean a broken record.
    if (got != 0)
        failWith("reading " + path_, "the last record is cut short");
    return false;
}

void ScratchRecordFile::forEachBlock(const std::function<void(RecordBlock)>& visit) {
    rewind();
    constexpr std::int32_t blockRecords = 4096;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(blockRecords) *
                                     orientationRecordSize);
    std::vector<OrientationRecord> records;
    records.reserve(blockRecords);
    // recordCount_ decides when to stop, not the end of the file: 10000 records are read as 4096,
    // 4096 and 1808.
    for (std::int32_t n = 0; n < recordCount_;) {
        const std::int32_t wanted = std::min(blockRecords, recordCount_ - n);
        const std::size_t size = static_cast<std::size_t>(wanted) * orientationRecordSize;
        const std::size_t got = std::fread(bytes.data(), 1, size, file_);
        records.clear();
        StoredRecord stored{};
        // After a short read, the whole records that did arrive are still decoded and visited
        // before the failure below.
        for (std::size_t at = 0; at + orientationRecordSize <= got; at += orientationRecordSize) {
            std::memcpy(stored.data(), bytes.data() + at, orientationRecordSize);
            records.push_back(decodeOrientationRecord(stored));
        }
        if (!records.empty())
            visit(RecordBlock(records));
        n += static_cast<std::int32_t>(records.size());
        if (got == size)
            continue;
        if (std::ferror(file_))
            failWithErrno("reading " + path_);
        if (got % orientationRecordSize != 0)
            failWith("reading " + path_, "the last record is cut short");
        failWith("reading " + path_, "the file ends after " + std::to_string(n) + " of " +
                                         std::to_string(recordCount_) + " records");
    }
}

// Can be called repeatedly or with nothing open. The file is closed before the guard erases it,
// and path_ stays for later messages.
void ScratchRecordFile::closeAndErase() {
    if (file_) {
        std::FILE* file = file_;
        file_ = nullptr;
        std::fclose(file);
    }
    if (guard_) {
        guard_->erase();
        guard_.reset();
    }
    recordCount_ = 0;
    reading_ = false;
}

} // namespace orivex::app
