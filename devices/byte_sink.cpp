#include "devices/byte_sink.h"

#include "stereonet/core/errors.h"

#include <cstdio>

namespace orivex::devices {

void StandardOutputSink::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw stereonet::Error("writing standard output", "the output could not be written");
}

void StandardOutputSink::close() {
    std::fflush(stdout);
}

} // namespace orivex::devices
