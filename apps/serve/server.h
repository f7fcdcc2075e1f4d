#pragma once

#include "apps/serve/workbench.h"

#include <functional>
#include <ostream>
#include <string>

namespace orivex::serve {

struct ServeOptions {
    // The address the server listens on; another than the loopback only
    // when the user asks for it.
    std::string bind = "127.0.0.1";
    // 0: the first free port from defaultPort up, else any free port.
    int port = 0;
};

constexpr int defaultPort = 8470;

// A token of 32 random bytes from the system's generator (getrandom), in
// the 43 URL-safe characters of base64url without padding.
std::string randomToken();

// Whether the request's Host or Origin names this server: the address it
// listens on, 127.0.0.1, localhost or [::1], at its port. The Origin is a
// scheme "http://" with such a host.
bool isOwnHost(const std::string& host, const std::string& bind, int port);
bool isOwnOrigin(const std::string& origin, const std::string& bind, int port);

// Serves the workbench until SIGINT or SIGTERM: binds (a failure throws
// std::runtime_error naming the address), calls ready with the address to
// open (with its token), then answers requests; on the signal it stops
// taking requests, lets those under way finish and returns.
void serveWorkbench(Workbench& workbench, const ServeOptions& options,
                    const std::function<void(const std::string& address)>& ready,
                    const std::string& token = randomToken());

// The server proper (cpp-httplib, whose library starts OpenSSL as it is
// loaded) is linked into the program orivex-serve alone, so that no other
// command pays for it at its start: orivex-serve sets this to
// serveWorkbench, and `orivex serve` without it hands its command line over
// to that program.
using ServeFunction = void (*)(Workbench&, const ServeOptions&,
                               const std::function<void(const std::string&)>&,
                               const std::string&);
extern ServeFunction workbenchServer;

// The program orivex-serve beside the running program (the build folder),
// else in ../libexec/orivex/ from it (as installed); empty when the running
// program's own path cannot be read.
std::string serverProgramPath();

} // namespace orivex::serve
