#include "fem/assembly.hpp"

#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/triangle.hpp"
#include "io/progress.hpp"

namespace planefe {

void ASSEMBLE(const Model& M, GlobalSystem& K, ElementWork& W, Results& R, std::FILE* warn) {
    K.clear(M);
    R.start(M.NELEMS);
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
        SCATTER_KE(M, e, W, K);
        progress_advance();
    }
    std::fflush(warn);
}

void SCATTER_KE(const Model& M, int e, const ElementWork& W, GlobalSystem& K) {
    K.add_element(M, e, W.KE.a, ElementWork::KE_ROWS);
}

}  // namespace planefe
