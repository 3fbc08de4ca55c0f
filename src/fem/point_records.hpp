// What the triangle and the quadrilateral do alike at an integration point:
// DBMAT from DMAT and BMAT, and one record of each in the scratch streams.
#pragma once

#include <cstddef>

#include "fem/results.hpp"
#include "fem/work_area.hpp"

namespace planefe {

// DBMAT = DMAT x BMAT over rows 1..nstr, columns 1..nedof.
inline void form_dbmat(ElementWork& W, int nstr, int nedof) {
    for (int i = 1; i <= nstr; ++i)
        for (int j = 1; j <= nedof; ++j) {
            double s = 0.0;
            for (int k = 1; k <= nstr; ++k) s = s + W.DMAT(i, k) * W.BMAT(k, j);
            W.DBMAT(i, j) = s;
        }
}

// Writes rows 1..nstr, columns 1..nedof of BMAT and DBMAT, row by row.
inline void write_records(const ElementWork& W, Results& R, int nstr, int nedof) {
    double rec[4 * MAX_ELEMENT_DOF];
    int k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) rec[k++] = W.BMAT(r, q);
    R.BSTREAM.write(rec, static_cast<std::size_t>(k));
    k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) rec[k++] = W.DBMAT(r, q);
    R.DBSTREAM.write(rec, static_cast<std::size_t>(k));
}

}  // namespace planefe
