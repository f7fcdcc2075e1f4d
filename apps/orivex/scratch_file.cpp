#include "apps/orivex/scratch_file.h"

#include "platform/files.h"

#include <cmath>
#include <cstring>

using namespace stereonet;

namespace {

constexpr int exponentBias = 128;
constexpr int significantBits = 40;
constexpr std::uint64_t leadingBit = std::uint64_t{1} << (significantBits - 1);

} // namespace

bool isStorableReal(double value) {
    if (!std::isfinite(value))
        return false;
    return std::fabs(value) < std::ldexp(1.0, 127) - std::ldexp(1.0, 127 - significantBits - 1);
}

StoredReal encodeStoredReal(double value) {
    StoredReal bytes{};
    if (value == 0.0 || !std::isfinite(value))
        return bytes;
    int exponent = 0;
    double fraction = std::frexp(std::fabs(value), &exponent); // in [0.5, 1)
    // Rounded to 40 bits, half to even as the default rounding mode does.
    auto significand =
        static_cast<std::uint64_t>(std::nearbyint(std::ldexp(fraction, significantBits)));
    if (significand == (leadingBit << 1)) {
        significand = leadingBit;
        ++exponent;
    }
    int biased = exponent + exponentBias;
    if (biased <= 0)
        return bytes;
    std::uint64_t below = significand - leadingBit;
    if (biased > 255) {
        biased = 255;
        below = leadingBit - 1;
    }
    bytes[0] = static_cast<unsigned char>(biased);
    for (int i = 1; i < storedRealSize; ++i) {
        bytes[i] = static_cast<unsigned char>(below & 0xFF);
        below >>= 8;
    }
    if (value < 0.0)
        bytes[5] |= 0x80;
    return bytes;
}

double decodeStoredReal(const unsigned char* bytes) {
    if (bytes[0] == 0)
        return 0.0;
    std::uint64_t below = 0;
    for (int i = storedRealSize - 1; i >= 1; --i)
        below = (below << 8) | (i == 5 ? bytes[i] & 0x7F : bytes[i]);
    double magnitude = std::ldexp(static_cast<double>(leadingBit + below),
                                  bytes[0] - exponentBias - significantBits);
    return (bytes[5] & 0x80) ? -magnitude : magnitude;
}

StoredRecord encodeOrientationRecord(const OrientationRecord& record) {
    StoredRecord bytes{};
    StoredReal azimuth = encodeStoredReal(record.azimuth);
    StoredReal colatitude = encodeStoredReal(record.colatitude);
    std::memcpy(bytes.data(), azimuth.data(), storedRealSize);
    std::memcpy(bytes.data() + storedRealSize, colatitude.data(), storedRealSize);
    bytes[12] = static_cast<unsigned char>(record.sense);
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
    if (!file_)
        failWith("writing " + path_, "the file is not open");
    if (!isStorableReal(record.azimuth) || !isStorableReal(record.colatitude))
        failWith("writing " + path_, "a direction too large to store");
    if (reading_) {
        if (std::fseek(file_, 0, SEEK_END) != 0)
            failWithErrno("writing " + path_);
        reading_ = false;
    }
    StoredRecord bytes = encodeOrientationRecord(record);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failWithErrno("writing " + path_);
    ++recordCount_;
}

void ScratchRecordFile::rewind() {
    if (!file_)
        failWith("reading " + path_, "the file is not open");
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
    if (got != 0)
        failWith("reading " + path_, "the last record is cut short");
    return false;
}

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
