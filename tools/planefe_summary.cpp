// planefe-summary: answers read from saved results, without a second
// solution: the summary, the fields along a line, the nodal table.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "output_files.hpp"
#include "platform/progress.hpp"
#include "summary.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"
#include "vtu_read.hpp"

namespace {

// Turns one file of saved results into a summary, a table along a line or a nodal table, and sends
// it to a file or the standard output. The options and the output name are checked first, then the
// mesh grid is read into a Solution, to which the integration points are added for the summary
// alone. One writer, body, picks the text from the flags probe and csv and serves both
// destinations. Wrong options leave by a thrown ToolError before the results are read.
const char* const HELP =
    "usage: planefe-summary RESULTS.vtu [--probe X0,Y0,X1,Y1,N | --csv] [--out FILE]\n"
    "\n"
    "Reads the results that planefe --vtu or planefe-vtk saved (RESULTS.vtu, and\n"
    "RESULTS_gauss.vtu beside it for the integration points) and prints, without\n"
    "solving again:\n"
    "  the largest displacement |u| and its node; the largest von Mises stress at an\n"
    "  integration point (its element, point and position) and at a node; the reaction\n"
    "  totals (sum RX, sum RY and their moment about the origin, counter-clockwise) of\n"
    "  each support group (the Gmsh physical groups that planefe-mesh recorded beside\n"
    "  the model, else all supports as one), their sum, the applied loads and the\n"
    "  balance of the two.\n"
    "  --probe X0,Y0,X1,Y1,N  instead, the fields at N points evenly along the line from\n"
    "              (X0, Y0) to (X1, Y1) as CSV: a header line with each column's unit,\n"
    "              then distance, x, y, element, material and every field, interpolated\n"
    "              by the element's shape functions from its nodes' values (empty outside\n"
    "              the mesh)\n"
    "  --csv       instead, the nodal table as CSV: one line per node and material\n"
    "  --out FILE  write to FILE instead of the standard output\n"
    "  --help, --version\n"
    "Options may come before or after the file name; \"--\" ends them. Exit status 0, or\n"
    "1 for an error (the message is on the standard error); with --out a last line names\n"
    "the file written.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace planefe::tools;
    return run_tool("planefe-summary", argc, argv, [](const std::vector<std::string>& args, std::FILE*) {
        // The first list holds the options followed by a value, the second the bare flags. In the
        // loop below --probe is the last else, so a new option needs its own branch.
        CommandLine c = parse_command_line(args, {"--probe", "--out"}, {"--csv"});
        if (c.help || c.version) {
            std::fputs(c.help ? HELP : tool_version("planefe-summary").c_str(), stdout);
            return 0;
        }
        std::string out;
        bool csv = false, probe = false;
        Probe line;
        for (const auto& [a, v] : c.options) {
            if (a == "--csv") {
                csv = true;
            } else if (a == "--out") {
                out = v;
            } else {
                probe = true;
                // parse_probe fills line and returns a message, which is empty when the text was
                // good.
                if (std::string bad = parse_probe(v, line); !bad.empty()) throw ToolError(bad);
            }
        }
        if (c.files.size() != 1)
            throw ToolError("usage: planefe-summary RESULTS.vtu [--probe X0,Y0,X1,Y1,N | --csv] (see --help)");
        // body tests probe before csv, so without this check --csv would be dropped without a
        // word.
        if (probe && csv) throw ToolError("--probe and --csv: one table at a time");
        // Done before the reading, so that an output that cannot be made is reported at once. An
        // empty name means the standard output.
        if (!out.empty()) check_outputs({out});
        Solution S;
        planefe::progress_step("reading the saved results");
        read_vtu_mesh(c.files[0], S);
        if (!probe && !csv) {
            // The integration points, when their grid is there.
            std::string gauss = result_files(c.files[0]).second;
            // Opened just to see whether the grid is there, and closed again because
            // read_vtu_gauss takes the name. A missing grid is no error: the summary is then made
            // from the mesh grid alone.
            if (std::FILE* f = std::fopen(gauss.c_str(), "rb")) {
                std::fclose(f);
                read_vtu_gauss(gauss, S);
            }
        }
        planefe::progress_step(probe ? "probing" : csv ? "writing the table" : "summing");
        // Returns whether the text was written in full. The return type is deduced, so every
        // branch must give a bool.
        auto body = [&](std::FILE* f) {
            if (probe) return write_probe_csv(S, line, f);
            if (csv) return write_nodal_csv(S, f);
            std::string text = summary_text(S);
            // With items of one byte fwrite returns the bytes written, so 300 out of 500 gives
            // false.
            return std::fwrite(text.data(), 1, text.size(), f) == text.size();
        };
        // No say_written line on this path, so the output holds nothing but the text and can be
        // piped on as CSV.
        if (out.empty()) {
            planefe::progress_idle();  // the line would mix with the text on a terminal
            write_stdout(body);
            return 0;
        }
        write_files({out}, {body});
        say_written("planefe-summary", {out});
        return 0;
    });
}
