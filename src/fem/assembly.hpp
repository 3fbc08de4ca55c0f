// Assembly of KGLOB from the element matrices.
#pragma once

#include <cstdio>
#include <vector>

#include "fem/element_loop.hpp"
#include "fem/results.hpp"
#include "fem/system.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// Clears the system for the model's equations and adds every element's KE in
// number order (the elements computed by all threads at once; an element
// that the system computed and added itself is taken as it found it); keeps
// each element's AREA, VOLUME and VSHARE in R, and its point records in R's
// scratch streams when R keeps them. One warning line on `warn` for each
// folded element (a clockwise triangle, an isoparametric element with det J
// not positive at a point), in element order.
void ASSEMBLE(const Model& M, GlobalSystem& K, ElementWork& W, Results& R, std::FILE* warn);

// A batch keeps every thread busy while one of them adds the batch before.
constexpr ElementBatches ASSEMBLY_BATCHES{4096, 64};

// The KE of each element of two batches of the element loop in its slot (its
// leading NEDOF x NEDOF block, column-major) and whether it is folded. Each
// batch's matrices are a block of their own, as they always were: the C
// library raises its mapping threshold to the size of a freed block, and one
// block of both batches had it serve the solver's later blocks from its heap,
// 13 MB more at the peak of a dense run of 2500 elements.
struct ElementSlots {
    static constexpr int KE_SIZE = MAX_ELEMENT_DOF * MAX_ELEMENT_DOF;
    explicit ElementSlots(int batch);
    std::size_t batch;
    std::vector<double> KE[2];
    std::vector<char> folded;
    std::vector<char> elsewhere;  // computed and added by the system itself
    double* ke(int slot);
};

// Element e's KE and folded check into its slot by the element routines
// (w holds its point records); its sizes.
ElementSizes compute_into(const Model& M, int e, ElementWork& w, ElementSlots& S, int slot);

// Adds KE of element e into KGLOB: its leading 2n x 2n block for n nodes,
// column-major with leading dimension ld.
void SCATTER_KE(const Model& M, int e, const double* KE, int ld, GlobalSystem& K);

}  // namespace planefe
