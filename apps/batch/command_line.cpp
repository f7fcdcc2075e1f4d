/*
 * Turns a fault in a command into one line of text and an exit code. exitCodeOf runs the step,
 * catches by type and takes the wording from errorLine, exitLine or the exception itself.
 * PrintableLines does the like for streamed text: overflow and xsputn gather characters in line_,
 * and sync passes them on through printableText.
 */
#include "apps/batch/command_line.h"

#include <string>

using orivex::platform::FileError;
using orivex::platform::ProgramExit;
using orivex::platform::printableText;

namespace orivex::batch {

std::string errorLine(const stereonet::Error& error) {
    // An error with a line but no file name takes the context form below.
    if (error.line() > 0 && !error.file().empty())
        return error.file() + " line " + std::to_string(error.line()) + ": " + error.reason();
    return error.context() + ": " + error.reason();
}

// Joins the trimmed lines with single spaces and drops blank ones: "opening A\n \n\tno file" gives
// "opening A no file".
std::string exitLine(const ProgramExit& end) {
    std::string text;
    std::size_t start = 0;
    while (start < end.message.size()) {
        std::size_t stop = end.message.find('\n', start);
        if (stop == std::string::npos)
            stop = end.message.size();
        std::string_view line = std::string_view(end.message).substr(start, stop - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty())
            text += (text.empty() ? "" : " ") + std::string(line);
        start = stop + 1;
    }
    return text;
}

int exitCodeOf(std::string_view program, const std::string& subject, std::ostream& err,
               const std::function<void()>& step) {
    // A path in a message may hold any byte: none reaches the terminal raw.
    auto tell = [&](const std::string& line) {
        err << program << ": " << printableText(line) << '\n';
    };
    try {
        step();
        return 0;
    } catch (const Refusal& refusal) {
        tell(refusal.line);
        return badInput;
    } catch (const stereonet::Error& error) {
        tell(errorLine(error));
        return badInput;
    } catch (const FileError& failure) {
        tell(failure.what());
        return systemFailure;
    } catch (const ProgramExit& end) {
        tell(exitLine(end));
        return systemFailure;
    } catch (const SystemFailure& failure) {
        tell(failure.line);
        return systemFailure;
    } catch (const std::exception& error) {
        // Only here is subject needed. This handler stays last, since it would also take any type
        // above that derives from std::exception.
        tell(subject + ": " + error.what());
        return systemFailure;
    }
}

PrintableLines::PrintableLines(std::ostream& out) : std::ostream(this), out_(out) {}

// Sends out a last line that has no line end, so the wrapped stream must still be alive.
PrintableLines::~PrintableLines() {
    sync();
}

int PrintableLines::overflow(int c) {
    if (c == std::char_traits<char>::eof())
        return std::char_traits<char>::not_eof(c);
    line_ += static_cast<char>(c);
    if (c == '\n')
        sync();
    return c;
}

std::streamsize PrintableLines::xsputn(const char* text, std::streamsize count) {
    // The cast keeps a byte 0xFF from becoming -1, which overflow would take for the end of input
    // and drop.
    for (std::streamsize i = 0; i < count; ++i)
        overflow(static_cast<unsigned char>(text[i]));
    return count;
}

int PrintableLines::sync() {
    if (line_.empty())
        return 0;
    // The line end is taken off first and put back after, so printableText never gets it as part
    // of the text.
    const bool ended = line_.back() == '\n';
    if (ended)
        line_.pop_back();
    out_ << printableText(line_) << (ended ? "\n" : "");
    out_.flush();
    line_.clear();
    return out_ ? 0 : -1;
}

} // namespace orivex::batch
