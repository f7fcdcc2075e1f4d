/*
 * Runs the HTTP server through which a browser page works with one Workbench, until SIGINT or
 * SIGTERM arrives or the listener ends. A request first passes the pre-routing handler, which
 * checks body size, Host, Origin and token; then a route runs, and the API routes are wrapped by
 * api, so that what they throw becomes a JSON error with a status. The listener has its own thread
 * while the calling thread waits for signals, and the atomic listening flag links the two. The
 * library answers requests on several threads, so calls into the Workbench can overlap.
 */
#include "apps/serve/server.h"

#include "apps/serve/web_files.h"

#include <httplib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/socket.h>
#include <thread>

using nlohmann::json;

namespace orivex::serve {

namespace {

constexpr const char* tokenCookie = "orivex_token";

std::string errorJson(const std::string& what) {
    return json{{"error", what}}.dump();
}

void refuse(httplib::Response& res, int status, const std::string& what) {
    res.status = status;
    res.set_content(errorJson(what), "application/json");
}

// Equal texts in a time that does not depend on where they first differ.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of the whole length with no early exit; a single differing byte
    // leaves it nonzero.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Returns the first cookie of that name, or an empty text if there is none: "a=1;
// orivex_token=abc" gives "abc" for orivex_token.
std::string cookieValue(const std::string& header, const std::string& name) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos)
            end = header.size();
        std::string pair = header.substr(start, end - start);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? "" : pair.substr(first);
        // The "=" belongs to the comparison, or a longer name with the same beginning would match.
        if (pair.rfind(name + "=", 0) == 0)
            return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return "";
}

// Goes by the ending, case included. The type must be right, since setPageHeaders tells the
// browser not to guess another.
std::string contentTypeOf(std::string_view name) {
    auto ends = [&](std::string_view extension) {
        return name.size() >= extension.size() &&
               name.substr(name.size() - extension.size()) == extension;
    };
    if (ends(".html"))
        return "text/html; charset=utf-8";
    if (ends(".js"))
        return "text/javascript; charset=utf-8";
    if (ends(".css"))
        return "text/css; charset=utf-8";
    if (ends(".png"))
        return "image/png";
    return "application/octet-stream";
}

// The page's own rules for the browser: scripts, styles and images of
// this server only (the figure's SVG is inline, with style attributes);
// no referrer, so the address with its token goes nowhere; nothing cached.
void setPageHeaders(httplib::Response& res) {
    // frame-ancestors does not fall back to default-src, so it is named on its own.
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data: blob:; style-src 'self' "
                   "'unsafe-inline'; connect-src 'self'; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

// Must run inside a handler wrapped by api, which turns the refusal into status 400; a bare parse
// error would come out as 500. An empty body is refused too.
json bodyJson(const httplib::Request& req) {
    try {
        return json::parse(req.body);
    } catch (const json::parse_error& error) {
        throw ApiRefusal(400, std::string("the body is not JSON: ") + error.what());
    }
}

// The handler of an API request: its refusals as their status and line.
template <class F> httplib::Server::Handler api(F&& f) {
    // f is captured by copy because the handler outlives this call. The order of the catches
    // matters: bad_alloc derives from std::exception and would otherwise be answered with 500.
    return [f](const httplib::Request& req, httplib::Response& res) {
        try {
            f(req, res);
        } catch (const ApiRefusal& refusal) {
            refuse(res, refusal.status, refusal.what());
        } catch (const std::bad_alloc&) {
            refuse(res, 507, "the server has not the memory for this request");
        } catch (const std::exception& error) {
            refuse(res, 500, error.what());
        }
    };
}

} // namespace

// Blocks the calling thread until the server has ended. Throws if no port can be bound, and passes
// on what ready throws once the listener is down.
void serveWorkbench(Workbench& workbench, const ServeOptions& options,
                    const std::function<void(const std::string& address)>& ready,
                    const std::string& token) {
    // SIGINT and SIGTERM are taken by this thread alone, with sigwait: the
    // server's threads, started below, inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    // Puts the old mask back on each way out, the throws below included. Declared before server,
    // it is destroyed after it.
    struct RestoreMask {
        sigset_t mask;
        ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};

    httplib::Server server;
    // The library's default also sets SO_REUSEPORT, with which a second
    // server of the user's binds the same port and the kernel shares the
    // connections between the two: a port in use must be found in use.
    server.set_socket_options([](int socket) {
        // Lets a restart bind the port while connections of the last run are still in TIME_WAIT.
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The library has one limit for all paths; the pre-routing handler holds those other than
    // /api/upload to largestRequestBody.
    server.set_payload_max_length(largestUpload);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    server.set_keep_alive_timeout(5);

    int port = options.port;
    // A port asked for by number is taken or the call fails; 0 means the first free one of the ten
    // from defaultPort on, and failing that whichever the system gives.
    if (port != 0) {
        if (!server.bind_to_port(options.bind, port))
            throw std::runtime_error(options.bind + " port " + std::to_string(port) +
                                     ": cannot listen there (in use, or not an address here)");
    } else {
        for (int candidate = defaultPort; candidate < defaultPort + 10 && port == 0; ++candidate)
            if (server.bind_to_port(options.bind, candidate))
                port = candidate;
        if (port == 0)
            port = server.bind_to_any_port(options.bind);
        if (port <= 0)
            throw std::runtime_error(options.bind + ": cannot listen there (not an address here)");
    }
    const std::string bind = options.bind;

    // Every request: the size of its body first (before a byte of it is
    // read), then its Host and Origin, then the token (the address's, or
    // the cookie the first answer set).
    server.set_pre_routing_handler([&, port](const httplib::Request& req, httplib::Response& res) {
        using Reply = httplib::Server::HandlerResponse;
        // Set before the checks, so that refusals carry these headers too.
        setPageHeaders(res);
        const std::size_t limit = req.path == "/api/upload" ? largestUpload : largestRequestBody;
        // A chunked body does not say its size in advance, so the limit could not be applied
        // before reading. Closing the connection keeps the unread body from being taken for the
        // next request.
        if (req.has_header("Transfer-Encoding")) {
            res.set_header("Connection", "close");
            refuse(res, 411, "a request body must give its Content-Length");
            return Reply::Handled;
        }
        if (req.has_header("Content-Length")) {
            const std::string given = req.get_header_value("Content-Length");
            char* end = nullptr;
            errno = 0;
            // The whole text must be a number: "12x" stops at the x, too many digits set ERANGE,
            // and "-1" wraps to a huge value above the limit. They get the same 413 as a body that
            // is too large.
            const unsigned long long length = std::strtoull(given.c_str(), &end, 10);
            if (given.empty() || *end != '\0' || errno == ERANGE || length > limit) {
                res.set_header("Connection", "close");
                refuse(res, 413,
                       "the body is larger than " +
                           (limit >= (1u << 20) ? std::to_string(limit >> 20) + " MiB"
                                                : std::to_string(limit) + " bytes") +
                           " (the limit of " + req.path + ")");
                return Reply::Handled;
            }
        }
        // port is the one actually bound, not options.port, which may be 0.
        if (!isOwnHost(req.get_header_value("Host"), bind, port)) {
            refuse(res, 403, "Host: " + req.get_header_value("Host") + " is not this server");
            return Reply::Handled;
        }
        // A request without Origin, such as an address typed into the browser, goes on to the
        // token check.
        if (req.has_header("Origin") && !isOwnOrigin(req.get_header_value("Origin"), bind, port)) {
            refuse(res, 403, "Origin: " + req.get_header_value("Origin") + " is not this server");
            return Reply::Handled;
        }
        const bool byAddress = sameSecret(req.get_param_value("token"), token);
        const bool byCookie =
            sameSecret(cookieValue(req.get_header_value("Cookie"), tokenCookie), token);
        if (!byAddress && !byCookie) {
            refuse(res, 403, "the token of the address orivex serve printed is needed");
            return Reply::Handled;
        }
        // After a first visit by address the cookie is enough, so the page's own requests need no
        // token in theirs. HttpOnly hides it from scripts.
        if (byAddress)
            res.set_header("Set-Cookie", std::string(tokenCookie) + "=" + token +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        return Reply::Unhandled;
    });

    // For statuses other than 404 a body already written, such as that of refuse, stands; an empty
    // answer gets one here.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 404)
            res.set_content(errorJson(req.path + ": there is no such page"), "application/json");
        else if (res.body.empty())
            res.set_content(errorJson("the request cannot be answered (HTTP " +
                                      std::to_string(res.status) + ")"),
                            "application/json");
    });

    auto serveFile = [](const std::string& name, httplib::Response& res) {
        // The name is compared with the list of page files and never used as a path.
        for (const WebFile& file : webFiles())
            if (file.name == name) {
                res.set_content(std::string(file.bytes), contentTypeOf(name));
                return;
            }
        refuse(res, 404, name + ": there is no such file of the page");
    };
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        serveFile("index.html", res);
    });
    server.Get("/favicon.ico",
               [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // The pattern allows no slash, so a name with a directory part finds no route.
    server.Get(R"(/static/([A-Za-z0-9_.-]+))",
               [&](const httplib::Request& req, httplib::Response& res) {
                   serveFile(req.matches[1], res);
               });
    server.Get("/api/choices", api([](const httplib::Request&, httplib::Response& res) {
                   res.set_content(Workbench::choices().dump(), "application/json");
               }));
    server.Get("/api/sources", api([&](const httplib::Request&, httplib::Response& res) {
                   res.set_content(workbench.sources().dump(), "application/json");
               }));
    server.Post("/api/upload", api([&](const httplib::Request& req, httplib::Response& res) {
                    if (!req.has_param("name"))
                        throw ApiRefusal(400, "name: the uploaded file's name is needed");
                    res.set_content(workbench.upload(req.get_param_value("name"), req.body).dump(),
                                    "application/json");
                }));
    server.Post("/api/figure", api([&](const httplib::Request& req, httplib::Response& res) {
                    const DrawnFigure drawn = workbench.figure(bodyJson(req));
                    // Texts that are not valid UTF-8 would make dump throw; replace puts U+FFFD in
                    // their place. The arguments before it are the defaults.
                    res.set_content(
                        json{{"svg", drawn.svg}, {"net", drawn.net}, {"sets", drawn.sets}}.dump(
                            -1, ' ', false, json::error_handler_t::replace),
                        "application/json");
                }));
    server.Post(
        "/api/density", api([&](const httplib::Request& req, httplib::Response& res) {
            const json body = bodyJson(req);
            // contains comes before [] because looking up a missing key in a const json is
            // undefined.
            if (!body.is_object() || !body.contains("east") || !body.contains("north") ||
                !body["east"].is_number() || !body["north"].is_number())
                throw ApiRefusal(400, "east, north: numbers are needed");
            res.set_content(
                workbench.densityAt(body["east"].get<double>(), body["north"].get<double>()).dump(),
                "application/json");
        }));
    server.Post("/api/row", api([&](const httplib::Request& req, httplib::Response& res) {
                    res.set_content(workbench.rowNear(bodyJson(req))
                                        .dump(-1, ' ', false, json::error_handler_t::replace),
                                    "application/json");
                }));
    server.Post("/api/statistics", api([&](const httplib::Request& req, httplib::Response& res) {
                    res.set_content(workbench.statistics(bodyJson(req)).dump(), "application/json");
                }));
    server.Post("/api/export", api([&](const httplib::Request& req, httplib::Response& res) {
                    const std::string format = req.get_param_value("format");
                    const std::string bytes = workbench.exportFigure(bodyJson(req), format);
                    // Formats other than svg and pdf are labelled PNG here; a format exportFigure
                    // throws on never gets this far.
                    const std::string type = format == "svg"   ? "image/svg+xml"
                                             : format == "pdf" ? "application/pdf"
                                                               : "image/png";
                    res.set_content(bytes, type);
                }));
    server.Post("/api/export-figure", api([&](const httplib::Request& req, httplib::Response& res) {
                    const std::string name =
                        req.has_param("name") ? req.get_param_value("name") : "figure";
                    res.set_content(workbench.exportFigureFile(bodyJson(req), name)
                                        .dump(-1, ' ', false, json::error_handler_t::replace),
                                    "application/json");
                }));
    server.Post("/api/export-table", api([&](const httplib::Request& req, httplib::Response& res) {
                    const std::string given = req.get_param_value("source");
                    char* end = nullptr;
                    const long source = std::strtol(given.c_str(), &end, 10);
                    // "2" passes; "2x" and an empty text are refused.
                    if (given.empty() || *end != '\0')
                        throw ApiRefusal(400, "source: must be the number of a data file");
                    res.set_content(
                        workbench.exportSetTable(bodyJson(req), static_cast<int>(source)),
                        "text/csv; charset=utf-8");
                }));

    // The socket listens once bound: a browser opening the address now
    // waits in its queue until the listener takes it.
    std::atomic<bool> listening = true;
    // listening is true before the thread exists, so the loops below do not end early, and the
    // thread clears it once listen_after_bind has returned.
    std::thread listener([&] {
        server.listen_after_bind();
        listening = false;
    });
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" is
    // shown as "[::1]".
    const std::string shownHost = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
    try {
        ready("http://" + shownHost + ":" + std::to_string(port) + "/?token=" + token);
    } catch (...) {
        // The listener is stopped and joined before the exception goes on, since destroying a
        // joinable std::thread ends the program.
        while (listening) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        listener.join();
        throw;
    }

    // Until a stop signal, or the listener ends by itself.
    const timespec pause{0, 200'000'000};
    while (listening) {
        // Waits at most about 200 ms at a time, so that a listener ended by itself is noticed;
        // without a signal the result is -1.
        const int signal = sigtimedwait(&stopSignals, nullptr, &pause);
        if (signal == SIGINT || signal == SIGTERM)
            break;
    }
    // stop does nothing before the listener has started: asked again until
    // it has ended.
    while (listening) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Joined before returning, since the routes hold references to workbench and to locals of this
    // function.
    listener.join();
}

} // namespace orivex::serve
