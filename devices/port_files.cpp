#include "devices/port_files.h"

#include "platform/process.h"

namespace orivex::devices {

using orivex::platform::failWith;
using orivex::platform::findFileIgnoringCase;
using orivex::platform::isCharacterDevice;

std::string portFileName(const std::string& port, PortKind kind) {
    if (port != "LPT1" && port != "LPT2" && port != "COM1" && port != "COM2")
        failWith("opening the port \"" + port + "\"", "the port is not LPT1, LPT2, COM1 or COM2");
    return port + (kind == PortKind::Plotter ? ".PLT" : ".PRN");
}

void PortFile::open() {
    std::string name = portFileName(port_, kind_);
    // Replace the file that is there, whatever the case of its name.
    std::string path = findFileIgnoringCase(name).value_or(name);
    // A real port takes the stream as it comes; a file standing in for one
    // keeps the last complete diagram until the next one is complete.
    if (isCharacterDevice(path))
        channel_.create(path);
    else
        channel_.createReplacing(path);
}

} // namespace orivex::devices
