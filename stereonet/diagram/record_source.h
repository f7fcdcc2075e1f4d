#pragma once

#include "stereonet/core/records.h"

#include <cstdint>
#include <functional>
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

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // Hands every record to visit, from the first; may be called again.
    virtual void forEachRecord(const std::function<void(const OrientationRecord&)>& visit) = 0;
};

// The records held in memory.
class MemoryRecords : public RecordSink, public RecordSource {
  public:
    void add(const OrientationRecord& record) override { records_.push_back(record); }
    void forEachRecord(const std::function<void(const OrientationRecord&)>& visit) override {
        for (const OrientationRecord& record : records_)
            visit(record);
    }
    const std::vector<OrientationRecord>& records() const { return records_; }

  private:
    std::vector<OrientationRecord> records_;
};

} // namespace stereonet
