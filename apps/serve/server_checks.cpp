/*
 * Decides which Host and Origin belong to the server, draws its random token and finds the path of
 * the server program. An Origin is checked by cutting off its scheme and passing the rest to
 * isOwnHost, which compares the name that is left once the port is stripped.
 */
#include "apps/serve/server.h"
#include "platform/module_library.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace orivex::serve {

ServeFunction workbenchServer = nullptr;

namespace {

std::string hostWithoutPort(const std::string& host, int port) {
    // With port 8470, "localhost:8470" gives "localhost"; a host with another port, with none, or
    // with nothing before it gives the empty string, which isOwnHost refuses.
    const std::string suffix = ":" + std::to_string(port);
    if (host.size() <= suffix.size() ||
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "";
    return host.substr(0, host.size() - suffix.size());
}

} // namespace

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what is filled.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("the system gives no random bytes: ") +
                                     std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string token;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            token += alphabet[(buffer >> bits) & 63];
        }
    }
    // 32 bytes are 256 bits: 42 characters take 252, and the last 4, shifted up by 2, make the
    // 43rd.
    if (bits > 0)
        token += alphabet[(buffer << (6 - bits)) & 63];
    return token;
}

bool isOwnHost(const std::string& host, const std::string& bind, int port) {
    const std::string name = hostWithoutPort(host, port);
    if (name.empty())
        return false;
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]" || name == bind ||
           name == "[" + bind + "]";
}

bool isOwnOrigin(const std::string& origin, const std::string& bind, int port) {
    const std::string scheme = "http://";
    return origin.rfind(scheme, 0) == 0 && isOwnHost(origin.substr(scheme.size()), bind, port);
}

std::string serverProgramPath() {
    return orivex::platform::companionFilePath("orivex-serve");
}

} // namespace orivex::serve
