/*
 * Defines the serve subcommand: CLI11 fills a struct of option texts, and the runner checks them,
 * loads the data files into a workbench and starts a server on it. Where this program has no
 * server linked in, the same command line is rebuilt and passed to a separate program instead,
 * before any check here. Checks come before serving, so a refused option or file means that
 * nothing listens. The page's address goes to standard output, while warnings and failures go to
 * standard error.
 */
#include "apps/orivex/commands/command_table.h"
#include "apps/orivex/commands/options.h"

#include "apps/serve/server.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::batch::systemFailure;

extern char** environ;

namespace fs = std::filesystem;

namespace orivex::commands {

namespace {

// The options of `orivex serve`, as typed.
struct ServeOptionTexts {
    std::vector<std::string> dataPaths;
    std::string port;
    std::string bind = "127.0.0.1";
    // Both the server's own callback and the hand-over read this flag, so the choice holds
    // whichever program serves.
    bool noOpen = false;
};

// CLI11 keeps references to the fields of o and writes to them when the command line is parsed, so
// o must outlive app's parsing.
void addServeCommand(CLI::App& app, ServeOptionTexts& o) {
    CLI::App* serve = app.add_subcommand(
        "serve", "Serve the stereonet workbench, a page in the browser, on this machine");
    serve->add_option("DATA", o.dataPaths, "Data files (.ORX, .csv, .tsv, .txt) to open in it")
        ->type_name("");
    serve
        ->add_option("--port", o.port,
                     "The port, 1 to 65535; default the first free from 8470, else any free one")
        ->type_name("N");
    serve
        ->add_option("--bind", o.bind,
                     "The address to listen on; default 127.0.0.1 (this machine only)")
        ->type_name("ADDRESS");
    serve->add_flag("--no-open", o.noOpen, "Do not ask the desktop to open the page");
}

// Compares the spelling alone and resolves nothing, so another name for this machine counts as
// reachable from outside and brings the warning in runServe.
bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "localhost" || address == "::1";
}

// Asks the desktop to open the address, where there is one; nothing is
// said when it cannot (the printed address is the way in).
void openInDesktop(const std::string& address) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Without an X11 or Wayland display there is no desktop to ask; a variable that is set but
    // empty counts as not set.
    if ((!display || !*display) && (!wayland || !*wayland))
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper gets /dev/null for its three standard streams, so its messages cannot mix with
    // the address printed on standard output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    // posix_spawnp wants an array of mutable char pointers closed by a null pointer, hence the
    // cast and the last element.
    std::vector<char*> argv = {program.data(), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ) == 0)
        // Its end is waited for, so that it leaves no zombie behind.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
}

// Carries on as orivex-serve with the same command line; returns only when
// that program cannot be started.
int handOverToServer(const ServeOptionTexts& o, const CLI::App& command, std::ostream& out,
                     std::ostream& err) {
    // The first element becomes argv[0] of the new program and the second the subcommand name.
    std::vector<std::string> arguments = {"orivex", "serve"};
    // An option is passed on only when it was typed, which leaves the default to the other
    // program.
    if (command.count("--port")) {
        arguments.push_back("--port");
        arguments.push_back(o.port);
    }
    if (command.count("--bind")) {
        arguments.push_back("--bind");
        arguments.push_back(o.bind);
    }
    if (o.noOpen)
        arguments.push_back("--no-open");
    // Ends the options, so that a data file named, say, -north.csv is taken as a file and not as a
    // flag.
    arguments.push_back("--");
    arguments.insert(arguments.end(), o.dataPaths.begin(), o.dataPaths.end());
    // The pointers refer to the strings inside arguments, so they are gathered only once that
    // vector is complete; a later push_back could move the strings and leave them dangling.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // execv replaces the process without flushing C++ streams, so text still buffered would be
    // lost.
    out.flush();
    const std::string program = serve::serverProgramPath();
    execv(program.c_str(), argv.data());
    err << "orivex: serve: cannot start " << program << ": " << std::strerror(errno)
        << std::endl;
    return systemFailure;
}

int runServe(const ServeOptionTexts& o, const CLI::App& command, std::ostream& out,
             std::ostream& err) {
    if (!serve::workbenchServer)
        return handOverToServer(o, command, out, err);
    serve::ServeOptions options;
    serve::Workbench workbench;
    if (const int code = exitCodeOf("serve", err, [&] {
            if (command.count("--port")) {
                // A port must be all digits after trimming: for "80x" end stops at the x and is
                // refused. A number too long for long comes back as LONG_MAX, which the upper
                // limit catches.
                const std::string text(trimmed(o.port));
                char* end = nullptr;
                const long port = std::strtol(text.c_str(), &end, 10);
                if (text.empty() || *end != '\0' || port < 1 || port > 65535)
                    refuse("--port: must be a whole number, 1 to 65535");
                options.port = static_cast<int>(port);
            }
            options.bind = std::string(trimmed(o.bind));
            if (options.bind.empty())
                refuse("--bind: must be an address");
            // Each file is read whole into memory here, before the server starts; the first bad
            // one ends the command.
            for (const std::string& path : o.dataPaths) {
                if (path == "-")
                    refuse("serve: takes data files, not standard input");
                if (!fs::exists(path))
                    refuse(path + ": there is no such file");
                if (isFolder(path))
                    refuse(path + ": is a folder, not a data file");
                std::ifstream in(path, std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                if (!in && !in.eof())
                    refuse(path + ": cannot be read");
                workbench.addCommandLineFile(path, bytes.str());
            }
        }))
        return code;
    // Only a warning: serving goes on after it.
    if (!isLoopback(options.bind))
        err << "orivex: serve: --bind " << options.bind
            << ": the workbench can be reached from other machines; anyone with its address "
               "can read the data it holds"
            << std::endl;
    return exitCodeOf("serve", err, [&] {
        // A runtime_error from the server, for example, is turned into SystemFailure, the type
        // thrown for exitCodeOf to report under the command's name.
        try {
            serve::workbenchServer(
                workbench, options,
                [&](const std::string& address) {
                    // endl flushes, so a program reading through a pipe gets the address at once.
                    out << address << std::endl;
                    if (!o.noOpen)
                        openInDesktop(address);
                },
                serve::randomToken());
        } catch (const std::runtime_error& failure) {
            throw SystemFailure{"serve: " + std::string(failure.what())};
        }
    });
}

} // namespace

// The runner shares ownership of the option texts, which keeps alive the fields that CLI11 writes
// to. With run false it returns 0 and checks nothing.
BatchCommand serveCommand() {
    return {"serve", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<ServeOptionTexts>();
                addServeCommand(app, *o);
                CLI::App* serve = app.get_subcommand("serve");
                return [o, serve](std::ostream& out, std::ostream& err, bool run) {
                    return run ? runServe(*o, *serve, out, err) : 0;
                };
            }};
}

} // namespace orivex::commands
