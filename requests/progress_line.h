#pragma once

#include "platform/files.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/record_source.h"

#include <chrono>
#include <cstdint>
#include <string>

// A line on standard error that tells how far a long piece of work has
// come: what it does, the percentage and the rate. It appears only when
// standard error is a terminal and the work has lasted a second, is
// rewritten at most five times a second and is wiped when the work ends,
// so a pipe or a log file never sees it.
class ProgressLine {
  public:
    explicit ProgressLine(std::string what);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // done of total (total 0: unknown), count items so far.
    void update(std::uint64_t done, std::uint64_t total, std::uint64_t count);

  private:
    using Clock = std::chrono::steady_clock;
    std::string what_;
    bool terminal_ = false;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point shownAt_;
};

// Records on their way to a sink, the reading's progress told now and then:
// the share of the data file read and the data a second.
class ProgressSink : public stereonet::RecordSink {
  public:
    ProgressSink(stereonet::RecordSink& sink, orivex::platform::InputFile& file, std::uint64_t fileSize,
                 ProgressLine& line)
        : sink_(sink), file_(file), fileSize_(fileSize), line_(line) {}
    void add(const stereonet::OrientationRecord& record) override {
        sink_.add(record);
        if ((++count_ & 0xffff) == 0)
            line_.update(file_.position(), fileSize_, count_);
    }
    void addBlock(stereonet::RecordBlock records) override {
        sink_.addBlock(records);
        counted(records.size());
    }
    void addRecords(std::vector<stereonet::OrientationRecord>& records) override {
        const std::size_t count = records.size();
        sink_.addRecords(records);
        counted(count);
    }

  private:
    void counted(std::size_t count) {
        const std::uint64_t before = count_;
        count_ += count;
        if ((before >> 16) != (count_ >> 16))
            line_.update(file_.position(), fileSize_, count_);
    }

    stereonet::RecordSink& sink_;
    orivex::platform::InputFile& file_;
    std::uint64_t fileSize_;
    ProgressLine& line_;
    std::uint64_t count_ = 0;
};

// A count's progress told on line: counted of total records and the data a
// second.
inline stereonet::CountProgress countProgress(ProgressLine& line, std::uint64_t total) {
    return [&line, total](std::uint64_t counted) { line.update(counted, total, counted); };
}
