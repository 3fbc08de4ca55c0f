// The command line of a tool: options before, between or after the file
// names, "--" ending them; an option's value follows it as the next argument
// or after '=' (--scale=200). --help (-h) and --version are every tool's, and
// so is the line that ends a run, naming what it wrote.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace planefe::tools {

struct CommandLine {
    std::vector<std::pair<std::string, std::string>> options;  // name and value ("" for a flag), in order
    std::vector<std::string> files;
    bool help = false, version = false;
};

// `valued` names the options that take a value, `flags` those that take
// none. An unknown option, a missing value or a value given to a flag raises
// ToolError.
CommandLine parse_command_line(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                               const std::vector<std::string>& flags = {});

// Runs a tool's `body` on its arguments, with the progress line on a
// terminal (the body writes warnings and errors to `err`): a ToolError ends
// it with "TOOL: error: ..." and status 1, and so does a lack of memory. A
// full disk, a file-size limit or a closed pipe shows as a failed write, not
// a signal; SIGTERM, SIGINT and SIGHUP leave no temporary file behind.
int run_tool(const char* tool, int argc, char** argv,
             const std::function<int(const std::vector<std::string>& args, std::FILE* err)>& body);

// The text of --version.
std::string tool_version(const char* tool);

// The last line of a tool's run on the standard output, "TOOL: wrote A, B",
// after the progress line (when shown) is gone.
void say_written(const char* tool, const std::vector<std::string>& files);

}  // namespace planefe::tools
