#pragma once

#include "stereonet/core/records.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace stereonet {

// Where loading puts the ordinary data of a diagram, and where the counting
// and drawing stages read them back, each from the first record: a vector
// in memory, the interactive program's scratch file, or the data file read
// again as it goes.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual void add(const OrientationRecord& record) = 0;
};

// Records are handed on in blocks, so that a stage pays for one call a
// block, not one a record.
using RecordBlock = std::span<const OrientationRecord>;

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // Hands every record to visit, in blocks, from the first; may be called
    // again.
    virtual void forEachBlock(const std::function<void(RecordBlock)>& visit) = 0;

    template <typename Visit> void forEachRecord(Visit visit) {
        forEachBlock([&visit](RecordBlock block) {
            for (const OrientationRecord& record : block)
                visit(record);
        });
    }
};

// The records held in memory.
class MemoryRecords : public RecordSink, public RecordSource {
  public:
    void add(const OrientationRecord& record) override { records_.push_back(record); }
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        if (!records_.empty())
            visit(RecordBlock(records_));
    }
    const std::vector<OrientationRecord>& records() const { return records_; }

  private:
    std::vector<OrientationRecord> records_;
};

// Gathers records one at a time and hands them on a block at a time.
class BlockBuffer {
  public:
    static constexpr std::size_t blockSize = 4096;
    explicit BlockBuffer(const std::function<void(RecordBlock)>& visit) : visit_(visit) {
        records_.reserve(blockSize);
    }
    void add(const OrientationRecord& record) {
        records_.push_back(record);
        if (records_.size() == blockSize)
            flush();
    }
    void flush() {
        if (!records_.empty())
            visit_(RecordBlock(records_));
        records_.clear();
    }

  private:
    const std::function<void(RecordBlock)>& visit_;
    std::vector<OrientationRecord> records_;
};

} // namespace stereonet
