#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>

namespace orivex::devices {

// Where a device's stream goes: a port file opened for the diagram, a file
// put in place when complete, or standard output.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Called when the device starts a diagram, and when it is done with it.
    virtual void open() {}
    virtual void close() {}
    virtual void write(std::string_view bytes) = 0;
    // The text followed by CR LF.
    void writeLine(std::string_view text) {
        write(text);
        write("\r\n");
    }
};

// The bytes written to a file that is already open.
class OutputFileSink : public ByteSink {
  public:
    explicit OutputFileSink(orivex::platform::OutputFile& file) : file_(file) {}
    void write(std::string_view bytes) override { file_.write(bytes); }

  private:
    orivex::platform::OutputFile& file_;
};

// The bytes gathered in memory.
class StringSink : public ByteSink {
  public:
    void write(std::string_view bytes) override { text_ += bytes; }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// The bytes into a file that is put in place only when complete.
class ReplacementSink : public ByteSink {
  public:
    explicit ReplacementSink(orivex::platform::ReplacementFile& file) : file_(file) {}
    void write(std::string_view bytes) override { file_.write(bytes); }

  private:
    orivex::platform::ReplacementFile& file_;
};

// The bytes to standard output, as they come.
class StandardOutputSink : public ByteSink {
  public:
    void write(std::string_view bytes) override;
    void close() override;
};

} // namespace orivex::devices
