#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The workbench's session: the data files it holds in memory and the
// answers of its JSON API, each a figure request of the page turned into
// the library's figure description and drawn by the library. Nothing here
// knows HTTP; the server hands it parsed bodies and sends back what it gives.

namespace orivex::serve {

// A request the API refuses: its HTTP status (4xx) and the one line that
// says what is wrong.
struct ApiRefusal : std::runtime_error {
    ApiRefusal(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

// The largest file the page may upload and all the files held together:
// beyond them an upload is refused (413).
constexpr std::size_t largestUpload = 128u << 20;
constexpr std::size_t largestHeldTotal = 1024u << 20;
// The largest body of any other request (a figure request, a window).
constexpr std::size_t largestRequestBody = 1u << 20;

// A figure drawn for the page: the SVG, and where the net lies in it (SVG
// user units, millimetres of the figure), so that the page can find the
// direction under the pointer.
struct DrawnFigure {
    std::string svg;
    nlohmann::json net;
    nlohmann::json sets;
};

class Workbench {
  public:
    Workbench();
    ~Workbench();
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // A data file named on the command line, read whole now; a bad one is
    // reported as the reader reports it (Error) by the first figure of it.
    void addCommandLineFile(const std::string& path, std::string bytes);
    // A file chosen in the page: its name (a label only, never opened) and
    // bytes. Gives its source entry; refuses a name without a data file's
    // extension (400) and bytes past the limits (413).
    nlohmann::json upload(const std::string& name, std::string bytes);

    // Every source held: id, name, whether a table, its columns (or the
    // reader's message when the table cannot be read), origin.
    nlohmann::json sources();
    // Every choice of the figure description with its words and default,
    // and the ranges of the numbers, for the page's controls.
    static nlohmann::json choices();

    // The figure of a figure request (the figure file's keys as JSON, data
    // sets naming a source by id, and the hand-drawn windows of sets).
    DrawnFigure figure(const nlohmann::json& request);
    // The density of the last figure drawn at a point of its net (east and
    // north in radii of the primitive circle); null outside or without one.
    nlohmann::json densityAt(double east, double north);
    // The datum nearest to a direction (trend and plunge of the lower
    // hemisphere, degrees), within tolerance degrees, among the data of the
    // request: its file, line and every column.
    nlohmann::json rowNear(const nlohmann::json& request);
    // The orivex stats figures of each data set of the request.
    nlohmann::json statistics(const nlohmann::json& request);
    // The figure in a format (svg, pdf, png): its bytes.
    std::string exportFigure(const nlohmann::json& request, const std::string& format);
    // The figure file (TOML) of the request, named name.toml, and the tables
    // it names beside it that exist only in the page (uploads, the tables
    // with their set column): {"files": [{"name", "text"}]}.
    nlohmann::json exportFigureFile(const nlohmann::json& request, const std::string& name);
    // The table of a source with its set column from the windows of the
    // request.
    std::string exportSetTable(const nlohmann::json& request, int source);

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::mutex mutex_;
};

} // namespace orivex::serve
