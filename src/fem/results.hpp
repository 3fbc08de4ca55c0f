// The results of an analysis and their recovery: the element sizes and the
// scratch streams that assembly keeps of the element routines, the strains
// and stresses at every integration point, and the support reactions.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fem/system.hpp"
#include "fem/work_area.hpp"
#include "model/cases.hpp"
#include "model/model.hpp"
#include "platform/no_init.hpp"

namespace planefe {

struct Results {
    // Elements 1..NELEMS, as assembly keeps them of the element routines.
    Column<double> AREA;
    Column<double> VOLUME;
    // Node k's share of the volume of a quadratic element: the integral of
    // its shape function times the thickness factor, for the inertial load.
    Table<double, MAX_ELEMENT_NODES> VSHARE;
    // The scratch streams: BMAT and DBMAT of every integration point,
    // element by element in their points' order, each element's records at
    // its offset (record_offsets), placed and read by many threads at once.
    std::vector<double> BSTREAM;
    std::vector<double> DBSTREAM;
    // Assembly keeps the records in the streams for the recovery. Without
    // them (models beyond the capacities, and on the sparse system, where
    // they would take gigabytes) the recovery calls the element routines
    // again: the same operations in the same order give the same records.
    bool keep_records = true;

    // Component, point, element, from GAUSS_POINT_RESULTS; with the point's
    // position X, Y. Each element holds its own points only: those of
    // element e begin at point first_point[e - 1].
    // Every entry is written by the recovery, on all threads: the tables are
    // not cleared first.
    std::vector<std::size_t> first_point;
    std::vector<double, NoInit<double>> EPS;
    std::vector<double, NoInit<double>> SIG;
    std::vector<double, NoInit<double>> POS;

    // RX, RY of every node in equation order (entry 2n-2 is RX of node n), from REACTIONS.
    std::vector<double> reactions;

    // Empty results for nelems elements, before assembly.
    void start(int nelems) {
        AREA.size_to(nelems);
        VOLUME.size_to(nelems);
        VSHARE.size_to(nelems);
        BSTREAM = {};
        DBSTREAM = {};
    }

    std::size_t point(int g, int e) const { return first_point[static_cast<std::size_t>(e - 1)] + static_cast<std::size_t>(g - 1); }
    double& EPSV(int k, int g, int e) { return EPS[point(g, e) * 4 + static_cast<std::size_t>(k - 1)]; }
    double& SIGV(int k, int g, int e) { return SIG[point(g, e) * 4 + static_cast<std::size_t>(k - 1)]; }
    double EPSV(int k, int g, int e) const { return EPS[point(g, e) * 4 + static_cast<std::size_t>(k - 1)]; }
    double SIGV(int k, int g, int e) const { return SIG[point(g, e) * 4 + static_cast<std::size_t>(k - 1)]; }
    double& XP(int g, int e) { return POS[point(g, e) * 2]; }
    double& YP(int g, int e) { return POS[point(g, e) * 2 + 1]; }
    double XP(int g, int e) const { return POS[point(g, e) * 2]; }
    double YP(int g, int e) const { return POS[point(g, e) * 2 + 1]; }
};

// Where each element's records begin in the streams: element e's at index
// e - 1, their total at NELEMS.
std::vector<std::size_t> record_offsets(const Model& M);

// Reads the scratch streams back (or, without them, has the element routines
// form the records again) and fills EPS, SIG and the positions for every
// integration point of every element from the displacements U (NEQ values,
// equation 1 first) and the temperature changes of the case's loads L (none
// when L is null); the elements by all threads at once, each element's
// points by the same operations in the same order whatever the thread count.
// element_done, when given, is then called for each element in order: what
// a caller derives from them is computed in the order of the points.
void GAUSS_POINT_RESULTS(const Model& M, const double* U, const CaseLoads* L, ElementWork& W, Results& R,
                         const std::function<void(int e)>& element_done = {});

// The residual of a kept row under the displacements U, f its right-hand
// side before the supports: the force the support supplies.
double residual(const KeptRow& row, const double* U, double f);

// The support reactions RX, RY of every node, in equation order, under the
// displacements U of a case whose prescribed values L gives, kept_f being
// the right-hand sides of its kept rows: the penalty force of a direction
// prescribed to zero, the residual of the assembled equation for a non-zero
// prescribed value (for every prescribed value when the system eliminated
// them), and the force of a spring.
std::vector<double> REACTIONS(const Model& M, const CaseLoads& L, const std::vector<KeptRow>& kept,
                              const std::vector<double>& kept_f, const double* U, bool eliminated);

}  // namespace planefe
