// The analysis of a model file for the companion tools, and the solutions that
// the program's steps leave: the program's own reading, assembly, solution
// and per-point results, then the nodal values an engineer reads, one result
// set (a load case or a combination) at a time.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "solution.hpp"

namespace planefe::tools {

struct Analysis {
    std::shared_ptr<Problem> P;  // the solved model, which S refers to
    Solution S;                  // the results of one set
};

// Runs the analysis of the model file `path`, the console's progress lines on
// the standard output, warnings and error reports on `err`, as the program
// does. Returns nothing when the solution is ready, otherwise the exit status
// with which the tool must end at once, writing nothing: 1 for an error
// report, 2 for a singular system, 0 for the program's orderly stop. A
// floating-point fault ends the process with the program's error report.
// `opt` gives the global system (exact, sparse, or by the model) and the
// thread count, as the program's --solver and --threads do. `prepare`, when
// given, is called once the model is read, before the work of the solution;
// a ToolError it raises ends the analysis. The console's lines go to
// `console`. The solution is that of the first set, the base case.
std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt = {}, std::FILE* err = stderr,
                           const std::function<void(const Problem&)>& prepare = {}, std::FILE* console = stdout);

// The report of the analysis, as the program writes it, to `path`: nothing,
// or the exit status of an error report (a report that cannot be written).
std::optional<int> write_report_file(Analysis& A, const std::string& path);

// The solution of set `set` of the model analyse has solved, in place of
// the one A holds; the exit status of an early end as analyse gives it.
std::optional<int> derive_set(Analysis& A, int set, std::FILE* err = stderr);

// The solution of result set `set` of a solved problem: the set recovered,
// every integration point's results and the nodal values of each material
// (each element's point field fitted and taken at its nodes, then averaged
// over the elements of one material around each node), the displacements,
// reactions, nodal forces and load resultant of the set. S refers to the
// model through `model` (P.M, owned by whatever keeps P). The system's
// matrix is freed meanwhile.
void take_solution(Problem& P, int set, std::shared_ptr<const Model> model, Solution& S);

// The set named `name` (a load case or a combination); -1 for none.
int set_named(const Model& M, const std::string& name);
// The names of the sets in their order, and as a message gives them: "dead, wind, ...".
std::vector<std::string> set_name_list(const Model& M);
std::string set_names(const Model& M);
// The name of set `set`, "" for a model's one unnamed case.
std::string set_name(const Model& M, int set);

}  // namespace planefe::tools
