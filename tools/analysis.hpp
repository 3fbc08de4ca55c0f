// The analysis of a model file for the companion tools: the program's own
// reading, assembly, solution and per-point results, and what a picture of
// them needs (nodal averages, von Mises stress).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run.hpp"

namespace planefe::tools {

// One integration point as the report prints it.
struct GaussPoint {
    int e = 0, p = 0, type = 0;
    double X = 0.0, Y = 0.0;
    double eps[4] = {}, sig[4] = {};
    double vm = 0.0;
};

// The results of one result set of the solved model (a load case or a
// combination): an Analysis of every set may be kept, sharing the model.
struct Analysis {
    std::shared_ptr<Problem> P;  // the solved model
    int set = 0;
    std::string name;       // the set's name, "" for a model's one unnamed case
    std::vector<double> U;  // its displacements, equation 1 first
    CaseLoads L;            // its loads
    std::vector<GaussPoint> gauss;
    std::vector<double> reactions;  // RX, RY of node n at 2n-2, 2n-1
    // Stresses at the nodes (component 1..4 at index 0..3), extrapolated from
    // each element's points (a field fitted to them, evaluated at the
    // element's nodes) and averaged over the elements around the node.
    std::vector<std::array<double, 4>> nodal_sig;
    std::vector<double> nodal_vm;
    std::vector<int> nodal_count;  // elements that contributed
};

// Runs the analysis of the model file `path`, the console's progress lines on
// the standard output, warnings and error reports on the standard error, as
// the program does. Returns nothing when the results are ready, otherwise the
// exit status with which the tool must end at once, writing nothing: 1 for an
// error report, 2 for a singular system, 0 for the program's orderly stop.
// A floating-point fault ends the process with the program's error report.
// `opt` gives the global system (exact, sparse, or by the model's size) and
// the thread count, as the program's --solver and --threads do.
// The results are those of the first set, the base case.
std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt = {});

// The results of set `set` of the model analyse has solved, in place of
// those A holds; the exit status of an early end as analyse gives it (a
// floating-point fault ends the process with the program's error report).
std::optional<int> derive_set(Analysis& A, int set);

// The set named `name` (a load case or a combination); -1 for none.
int set_named(const Model& M, const std::string& name);
// The names of the sets, for a message: "dead, wind, ...".
std::string set_names(const Model& M);

// The nodal force of direction d of node n in the set's loads.
inline double fnode(const Analysis& A, int d, int n) { return A.L.FNODE(d, n); }

double von_mises(const double sig[4]);

// Displacement of node n (1-based), x and y.
double ux(const Analysis& A, int n);
double uy(const Analysis& A, int n);

}  // namespace planefe::tools
