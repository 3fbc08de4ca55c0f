// WRITE_REPORT: input echo, displacements, strains and stresses at every
// integration point, support reactions; the layout of results already
// recovered.
#pragma once

#include "fem/results.hpp"
#include "fem/system.hpp"
#include "io/files.hpp"
#include "model/model.hpp"

namespace planefe {

// The report on unit 2 (connected through the file layer if need be), written
// whole or not at all.
// The work of WRITE_REPORT for the progress line: its pieces.
long long report_work(const Model& M);

void WRITE_REPORT(Files& S, const Model& M, const GlobalSystem& K, const Results& R);

}  // namespace planefe
