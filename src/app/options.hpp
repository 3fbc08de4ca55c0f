// The command line: options and the file names that the file layer takes
// when a typed name is blank or an open fails, in any order.
#pragma once

#include <string>
#include <vector>

namespace planefe {

// Which global system the run builds: by the model (automatic_system in
// app/run), unless the user chooses.
enum class SolverChoice { automatic, exact, sparse };

struct Options {
    SolverChoice solver = SolverChoice::automatic;
    int threads = 0;  // 0: as many as the processors the process may use
    std::string vtu;         // --vtu NAME: the saved results, NAME.vtu and NAME_gauss.vtu
    std::string vtu_format;  // --vtu-format ascii|raw|base64, "" for the default of the model's size
    std::string units;       // --units "LENGTH, FORCE, STRESS", recorded in the saved results
    bool help = false;
    bool version = false;
    std::vector<std::string> files;  // the arguments that are not options, in their order
};

// Reads the options of `args` (without the program name) into `opt`; returns
// the message of a usage error, empty when the command line is good.
std::string parse_options(const std::vector<std::string>& args, Options& opt);

// What --help prints and what --version prints, each ending with a line end.
std::string usage_text(const std::string& program);
std::string version_text(const std::string& program);

}  // namespace planefe
