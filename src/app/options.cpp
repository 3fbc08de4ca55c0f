/*
 * Turns the argument list into an Options record and builds the texts of --help and --version.
 * parse_options walks the arguments once, left to right, stores each option as it is met and
 * returns at the first usage error, so opt may then be partly filled. The rule that ties
 * --vtu-format and --units to --vtu is checked after the walk, because options may come in any
 * order. Nothing is printed here; messages and texts go back to the caller as strings.
 */
#include "app/options.hpp"

#include <climits>

namespace planefe {
namespace {

// Leading zeros count towards the length: "000008" gives 8, "0000008" is refused. On failure n
// keeps its value.
bool parse_threads(const std::string& text, int& n) {
    // At most 6 digits keep v at 999999 or less, so the sum below cannot overflow.
    if (text.empty() || text.size() > 6) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // 0 is refused although Options uses it for the default; that default is had only by leaving
    // the option out.
    if (v < 1 || v > 4096) return false;
    n = static_cast<int>(v);
    return true;
}

}  // namespace

// Only the file list is cleared; other fields keep what the caller set unless an option changes
// them, and a repeated option overrides its earlier value.
std::string parse_options(const std::vector<std::string>& args, Options& opt) {
    opt.files.clear();
    std::size_t k = 0;
    for (; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--") {
            // Leaves k at the first argument after "--", where the insertion at the end starts.
            ++k;
            break;
        }
        // A lone "-" and an empty argument count as file names.
        if (a.size() < 2 || a[0] != '-') {
            opt.files.push_back(a);
            continue;
        }
        // Only a long option is split, at its first '=': "--vtu=a=b" gives the value "a=b", while
        // "-h=1" stays whole and ends as unknown.
        std::string name = a, value;
        bool inline_value = false;
        if (std::size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inline_value = true;
        }
        // Moving k on keeps the value from being read again as a file name. The next argument is
        // taken even if it starts with '-', so "--vtu --help" names the results "--help".
        auto take_value = [&]() -> bool {
            if (inline_value) return true;
            if (k + 1 >= args.size()) return false;
            value = args[++k];
            return true;
        };
        if (name == "--help" || name == "-h") {
            if (inline_value) return "option '" + name + "' takes no value";
            // The walk goes on, so a usage error further along is still returned and main reports
            // it instead of the help.
            opt.help = true;
        } else if (name == "--version") {
            if (inline_value) return "option '" + name + "' takes no value";
            opt.version = true;
        } else if (name == "--solver") {
            if (!take_value()) return "option '--solver' needs a value: exact, sparse or auto";
            if (value == "exact") opt.solver = SolverChoice::exact;
            else if (value == "sparse") opt.solver = SolverChoice::sparse;
            else if (value == "auto") opt.solver = SolverChoice::automatic;
            else return "option '--solver' takes exact, sparse or auto, not '" + value + "'";
        } else if (name == "--threads") {
            if (!take_value()) return "option '--threads' needs a value: a count of threads from 1 to 4096";
            if (!parse_threads(value, opt.threads))
                return "option '--threads' takes a count of threads from 1 to 4096, not '" + value + "'";
        } else if (name == "--vtu") {
            // An empty name is refused because an empty opt.vtu means that the option was not
            // given.
            if (!take_value() || value.empty()) return "option '--vtu' needs a value: the name of the saved results";
            opt.vtu = value;
        } else if (name == "--vtu-format") {
            if (!take_value()) return "option '--vtu-format' needs a value: ascii, raw or base64";
            if (value != "ascii" && value != "raw" && value != "base64")
                return "option '--vtu-format' takes ascii, raw or base64, not '" + value + "'";
            opt.vtu_format = value;
        } else if (name == "--units") {
            if (!take_value()) return "option '--units' needs a value: \"LENGTH, FORCE, STRESS\"";
            opt.units = value;
        } else {
            // Quotes the whole argument, with any "=value" part, as the user typed it.
            return "unknown option '" + a + "'";
        }
    }
    // When both are given without --vtu, the message names --units.
    if (opt.vtu.empty() && (!opt.vtu_format.empty() || !opt.units.empty()))
        return std::string("option '") + (opt.units.empty() ? "--vtu-format" : "--units") +
               "' belongs to --vtu, the saved results";
    // Without a "--" the walk ends with k at args.size() and this adds nothing; after one, even
    // "-x" is a file name.
    opt.files.insert(opt.files.end(), args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
    return "";
}

// The limits and defaults quoted here are plain text, so they must be edited by hand when the code
// behind them changes.
std::string usage_text(const std::string& program) {
    return "Usage: " + program + " [OPTION]... [INPUT-FILE [REPORT-FILE]]\n"
           "Linear static finite-element analysis of a plane structure (plane stress, plane\n"
           "strain, axisymmetry). The program asks on the console for two file names:\n"
           "\n"
           "   TYPE INPUT FILE NAME     >   the model to read\n"
           "   TYPE OUTPUT FILE NAME    >   the report to write\n"
           "\n"
           "Only the first 12 characters of a typed name are used. When a typed name is blank\n"
           "or its file cannot be opened, the next FILE argument is taken in its place, and\n"
           "without one the program asks again (\"UNIT 1? \" for the input, \"UNIT 2? \" for the\n"
           "report).\n"
           "\n"
           "Options (before or after the file names; \"--\" ends them):\n"
           "  --solver exact|sparse|auto  the global system: exact (dense, bit-for-bit the\n"
           "                              reference elimination), sparse (sparse Cholesky), or\n"
           "                              auto (the default: exact for linear elements within\n"
           "                              5000 nodes and 3000 elements, sparse for quadratic\n"
           "                              elements and beyond)\n"
           "  --threads N                 use N threads (default: the processors this process\n"
           "                              may run on)\n"
           "  --vtu NAME                  also save the results for planefe-plot, planefe-summary\n"
           "                              and ParaView: NAME.vtu (the mesh with nodal fields)\n"
           "                              and NAME_gauss.vtu (the integration points), as\n"
           "                              planefe-vtk writes them; NAME.vtu is NAME if it ends\n"
           "                              in .vtu\n"
           "  --vtu-format ascii|raw|base64  how they hold their values (default: ascii up to\n"
           "                              5000 nodes, raw binary beyond)\n"
           "  --units \"LENGTH, FORCE, STRESS\"  the model's units (\"mm, N, MPa\"), recorded in\n"
           "                              the saved results\n"
           "  --help                      print this help and exit\n"
           "  --version                   print the version and exit\n"
           "\n"
           "Exit status: 0 for a complete run, 1 for an error (the message is on standard\n"
           "error), 2 when the stiffness matrix is singular.\n";
}

// PLANEFE_VERSION must be a string literal, since it is joined to its neighbours at compile time.
std::string version_text(const std::string& program) { return program + " " PLANEFE_VERSION "\n"; }

}  // namespace planefe
