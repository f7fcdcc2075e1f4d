#pragma once

#include "stereonet/core/records.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace stereonet {

// Records are handed on in blocks, so that a stage pays for one call a
// block, not one a record.
using RecordBlock = std::span<const OrientationRecord>;

// Where loading puts the ordinary data of a diagram, and where the counting
// and drawing stages read them back, each from the first record: a vector
// in memory, the interactive program's scratch file, or the data file read
// again as it goes.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual void add(const OrientationRecord& record) = 0;
    // Several records at once, in their order.
    virtual void addBlock(RecordBlock records) {
        for (const OrientationRecord& record : records)
            add(record);
    }
    // The same, for a sink that may keep the vector's storage instead of
    // copying the records: records is left empty either way.
    virtual void addRecords(std::vector<OrientationRecord>& records) {
        addBlock(records);
        records.clear();
    }
};

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // Hands every record to visit, in blocks, from the first; may be called
    // again.
    virtual void forEachBlock(const std::function<void(RecordBlock)>& visit) = 0;
    // Whether every block handed to visit stays as it is until forEachBlock
    // returns (records held in memory), so that a stage may keep the blocks
    // instead of copying them.
    virtual bool keepsBlocks() const { return false; }

    template <typename Visit> void forEachRecord(Visit visit) {
        forEachBlock([&visit](RecordBlock block) {
            for (const OrientationRecord& record : block)
                visit(record);
        });
    }
};

// The records held in memory, in chunks: records handed over with their
// storage are kept as they come, without a copy, and the memory already held
// never moves.
class MemoryRecords : public RecordSink, public RecordSource {
  public:
    void add(const OrientationRecord& record) override {
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity())
            chunks_.emplace_back().reserve(chunkSize);
        chunks_.back().push_back(record);
        ++size_;
    }
    void addBlock(RecordBlock records) override {
        for (const OrientationRecord& record : records)
            add(record);
    }
    void addRecords(std::vector<OrientationRecord>& records) override {
        if (records.empty())
            return;
        size_ += records.size();
        chunks_.push_back(std::move(records));
        records = {};
    }
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        visitBlocks(visit);
    }
    bool keepsBlocks() const override { return true; }
    // The same, for a caller that holds the records as they are.
    void visitBlocks(const std::function<void(RecordBlock)>& visit) const {
        for (const std::vector<OrientationRecord>& chunk : chunks_)
            if (!chunk.empty())
                visit(RecordBlock(chunk));
    }
    std::size_t size() const { return size_; }

  private:
    static constexpr std::size_t chunkSize = std::size_t{1} << 16;
    std::vector<std::vector<OrientationRecord>> chunks_;
    std::size_t size_ = 0;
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
    void addBlock(RecordBlock records) {
        flush();
        if (!records.empty())
            visit_(records);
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
