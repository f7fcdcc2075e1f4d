#pragma once

#include "devices/byte_sink.h"

#include <string>

namespace orivex::devices {

enum class PortKind { Plotter, Printer };

// The file that stands in for a port: the port name and ".PLT" for the
// plotter, ".PRN" for the printer. Only "LPT1", "LPT2", "COM1", "COM2";
// another name ends the program with a failure naming it.
std::string portFileName(const std::string& port, PortKind kind);

// A port of the interactive program: the port's file of the current
// folder (whatever the case of its name on disk), written from the start of
// a diagram and put in place when the diagram is done; a failure midway
// leaves the last complete one. A port that is a device is written through.
class PortFile : public ByteSink {
  public:
    PortFile(std::string port, PortKind kind) : port_(std::move(port)), kind_(kind) {}
    void open() override;
    void close() override { channel_.commit(); }
    void write(std::string_view bytes) override { channel_.write(bytes); }
    bool isOpen() const { return channel_.isOpen(); }
    orivex::platform::OutputFile& channel() { return channel_; }

  private:
    std::string port_;
    PortKind kind_;
    orivex::platform::OutputFile channel_;
};

} // namespace orivex::devices
