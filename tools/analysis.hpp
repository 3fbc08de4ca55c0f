// The analysis of a model file for the companion tools, and the solution that
// the program's steps leave: the program's own reading, assembly, solution
// and per-point results, then the nodal values an engineer reads.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/run.hpp"
#include "solution.hpp"

namespace planefe::tools {

struct Analysis {
    std::unique_ptr<Problem> P;  // the model as solved; its results are taken into S
    Solution S;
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
// a ToolError it raises ends the analysis.
std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt = {}, std::FILE* err = stderr,
                           const std::function<void(const Problem&)>& prepare = {});

// The solution of a problem whose results are recovered: every integration
// point's results and the nodal values of each material (each element's
// point field fitted and taken at its nodes, then averaged over the elements
// of one material around each node), then the model, the displacements, the
// reactions, the element sizes and the load's resultant moved from P into S.
// P keeps its counts and its status; the system's matrix is freed meanwhile.
void take_solution(Problem& P, Solution& S);

}  // namespace planefe::tools
