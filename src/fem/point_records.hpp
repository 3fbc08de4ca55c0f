// What every element does at an integration point: DBMAT from DMAT and BMAT,
// and the point's records in the work area.
#pragma once

#include <cstddef>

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

// The records of point p: rows 1..nstr, columns 1..nedof of BMAT and DBMAT,
// row by row, into BREC and DBREC, as the scratch streams hold them.
inline void write_records(ElementWork& W, int p, int nstr, int nedof) {
    double* b = W.BREC + static_cast<std::size_t>(p - 1) * ElementWork::RECORD;
    double* db = W.DBREC + static_cast<std::size_t>(p - 1) * ElementWork::RECORD;
    int k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) b[k++] = W.BMAT(r, q);
    k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) db[k++] = W.DBMAT(r, q);
}

}  // namespace planefe
