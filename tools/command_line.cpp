/*
 * Turns a tool's arguments into options, files and help or version switches, and runs the tool's
 * body inside a common frame. run_tool first sets the process up (signals, open-file limit,
 * progress display) and then passes the arguments, without the program's name, to the body. A body
 * that calls parse_command_line can let its ToolError through: run_tool prints it as one error
 * line and returns 1. Other exceptions, except for a lack of memory, are not caught here.
 */
#include "command_line.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <new>

#include "app/options.hpp"
#include "platform/cleanup.hpp"
#include "platform/open_files.hpp"
#include "platform/progress.hpp"
#include "tool_error.hpp"

namespace planefe::tools {

CommandLine parse_command_line(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                               const std::vector<std::string>& flags) {
    CommandLine c;
    auto has = [](const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string a = args[k];
        if (a == "--") {
            c.files.insert(c.files.end(), args.begin() + static_cast<std::ptrdiff_t>(k + 1), args.end());
            break;
        }
        // A lone "-" and an empty argument count as files; the size is tested first, so a[0] is
        // read only where it exists.
        if (a.size() < 2 || a[0] != '-') {
            c.files.push_back(a);
            continue;
        }
        std::string value;
        std::size_t eq = a.find('=');
        // Only names starting with "--" are split, at the first '=': "--out=a=b" gives "--out" and
        // "a=b", while "-o=a" is looked up whole.
        bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_value) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        bool help = a == "--help" || a == "-h", version = a == "--version";
        if (help || version || has(flags, a)) {
            if (inline_value) throw ToolError(a + ": takes no value");
            c.help = c.help || help;
            c.version = c.version || version;
            // Help and version set only their booleans, and the loop goes on, so a later bad
            // option still throws.
            if (!help && !version) c.options.push_back({a, ""});
            continue;
        }
        if (!has(valued, a)) throw ToolError(a + ": unknown option (see --help)");
        if (!inline_value) {
            if (k + 1 >= args.size()) {
                // The program's own options (--solver ...) keep the program's message.
                Options o;
                // Parsing the bare name makes parse_options produce its own message; a text that
                // does not start with "option '" gives way to the general one.
                std::string why = parse_options({a}, o);
                throw ToolError(why.rfind("option '", 0) == 0 ? why : a + ": a value is expected after it");
            }
            // The next argument is taken unexamined, so a value may be "-5" or even "--"; the
            // increment keeps the loop from reading it again.
            value = args[++k];
        }
        c.options.push_back({a, value});
    }
    return c;
}

int run_tool(const char* tool, int argc, char** argv,
             const std::function<int(const std::vector<std::string>& args, std::FILE* err)>& body) {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // An output's temporary file goes with the process that SIGTERM, SIGINT or SIGHUP ends.
    install_signal_cleanup();
    allow_open_files_to_the_hard_limit();
    // Declared outside the try block because the handlers still write through the stream it
    // supplies.
    ProgressDisplay progress(stderr, stdout);
    std::FILE* err = progress.error_stream();
    auto fail = [&](const char* why) {
        progress_idle();
        std::fprintf(err, "%s: error: %s\n", tool, why);
        std::fflush(err);
        return 1;
    };
    try {
        // Needs argc of at least 1, or the range would run backwards.
        return body(std::vector<std::string>(argv + 1, argv + argc), err);
    } catch (const ToolError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("not enough memory");
    }
}

std::string tool_version(const char* tool) { return version_text(tool); }

void say_written(const char* tool, const std::vector<std::string>& files) {
    progress_idle();
    std::string line = std::string(tool) + ": wrote ";
    for (std::size_t k = 0; k < files.size(); ++k) line += (k ? ", " : "") + files[k];
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace planefe::tools
