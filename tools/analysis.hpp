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

struct Analysis {
    std::unique_ptr<Problem> P;  // the solved model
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
std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt = {});

double von_mises(const double sig[4]);

// Displacement of node n (1-based), x and y.
double ux(const Analysis& A, int n);
double uy(const Analysis& A, int n);

}  // namespace planefe::tools
