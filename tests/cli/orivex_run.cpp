#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

} // namespace

OrivexRun runOrivex(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                    const std::string& input, const std::function<void(pid_t)>& started) {
    return runOrivexAt(std::string(BUILD_DIR) + "/orivex", arguments, folder, input, started);
}

OrivexRun runOrivexAt(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const std::string& input,
                      const std::function<void(pid_t)>& started) {
    // A program that ends before reading all its input must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int descriptor : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(descriptor);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (started && pid > 0)
        started(pid);
    int toChild = in[1];
    int fromOut = out[0];
    int fromErr = err[0];
    ::fcntl(toChild, F_SETFL, O_NONBLOCK);
    if (input.empty())
        closeIfOpen(toChild);

    OrivexRun run;
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fromOut >= 0 || fromErr >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd watched[3] = {{fromOut, POLLIN, 0}, {fromErr, POLLIN, 0}, {toChild, POLLOUT, 0}};
        if (::poll(watched, 3, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        char buffer[65536];
        for (int k = 0; k < 2; ++k) {
            int& descriptor = k == 0 ? fromOut : fromErr;
            if (descriptor < 0 || !(watched[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
            if (n > 0)
                (k == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                closeIfOpen(descriptor);
        }
        if (toChild >= 0 && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(toChild, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                closeIfOpen(toChild);
        }
    }
    const bool ended = fromOut < 0 && fromErr < 0;
    closeIfOpen(toChild);
    closeIfOpen(fromOut);
    closeIfOpen(fromErr);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (ended)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

const std::string foldData = crlf("Lower * Fold hinge lineations\n"
                                  "  45.0  30.0 L N\n"
                                  " 120.0  10.0 L N\n"
                                  " 300.0  65.0 L N\n"
                                  " 210.0  45.0 P N\n");

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
