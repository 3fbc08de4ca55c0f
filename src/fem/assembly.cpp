#include "fem/assembly.hpp"

#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/quadratic.hpp"
#include "fem/triangle.hpp"
#include "io/progress.hpp"

namespace planefe {

void ASSEMBLE(const Model& M, GlobalSystem& K, ElementWork& W, Results& R, std::FILE* warn) {
    K.clear(M);
    R.start(M.NELEMS);
    // The streams' records are sized up front: growing them by copies took
    // more time than the element routines on large models.
    std::size_t size = 0;
    for (int e = 1; e <= M.NELEMS; ++e)
        size += static_cast<std::size_t>(points_of(M, e)) * static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e)))) *
                static_cast<std::size_t>(2 * M.nodes_of(e));
    R.BSTREAM.data.reserve(size);
    R.DBSTREAM.data.reserve(size);
    for (int e = 1; e <= M.NELEMS; ++e) {
        int m = M.ELMAT(e);
        MATERIAL_D(M.ANTYPE(m), M.E(m), M.NU(m), W);
        for (double& k : W.KE.a) k = 0.0;
        if (M.nodes_of(e) == TRIANGLE && TRIANGLE_KE(M, e, W, R))
            std::fprintf(warn, "warning: triangle %d is numbered clockwise; its strains and stresses change sign\n", e);
        if (M.nodes_of(e) == QUAD && QUAD_KE(M, e, W, R))
            std::fprintf(warn,
                         "warning: quadrilateral %d has det J not positive at a Gauss point "
                         "(clockwise or distorted)\n",
                         e);
        if (quadratic_kind(M.nodes_of(e)) && QUADRATIC_KE(M, e, W, R)) {
            if (M.nodes_of(e) == TRIANGLE6)
                std::fprintf(warn,
                             "warning: triangle %d has det J not positive at an integration point "
                             "(clockwise or distorted)\n",
                             e);
            else
                std::fprintf(warn,
                             "warning: quadrilateral %d has det J not positive at a Gauss point "
                             "(clockwise or distorted)\n",
                             e);
        }
        SCATTER_KE(M, e, W, K);
        progress_advance();
    }
    std::fflush(warn);
}

void SCATTER_KE(const Model& M, int e, const ElementWork& W, GlobalSystem& K) {
    K.add_element(M, e, W.KE.a, ElementWork::KE_ROWS);
}

}  // namespace planefe
