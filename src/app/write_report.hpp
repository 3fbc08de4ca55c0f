// WRITE_REPORT: input echo, displacements, strains and stresses at every
// integration point, support reactions; the layout of results already
// recovered.
#pragma once

#include <functional>
#include <string>

#include "fem/results.hpp"
#include "io/files.hpp"
#include "model/cases.hpp"
#include "model/model.hpp"

namespace planefe {

// One set of results in the report: a load case or a combination, its
// displacements (NEQ values) and its loads; R holds its strains, stresses
// and reactions.
struct ReportSet {
    const double* U = nullptr;
    const CaseLoads* L = nullptr;
    int case_index = 0;                     // a load case: its index in the model's cases
    const Combination* combination = nullptr;  // or a combination
};

// The work of WRITE_REPORT for the progress line: its pieces.
long long report_work(const Model& M);

// The report on unit 2 (connected through the file layer if need be), written
// whole or not at all: the input echo, then the results of each of `sets`
// sets in turn, each recovered into R by recover_set(s) just before it is
// laid out. A model's one unnamed case has its results without a heading.
void WRITE_REPORT(Files& S, const Model& M, const Results& R, int sets,
                  const std::function<ReportSet(int s)>& recover_set);

}  // namespace planefe
