// The sparse solver's library, loaded at its first use.
#pragma once

#include "solver/sparse_system.hpp"

namespace planefe {

// The library's functions; the first call loads it. A library that cannot be
// loaded ends the run with the error report (F6510).
const SparseApi& sparse_module();

// The BLAS threads of this process's factorisations: the processors it may
// use, at most 4 (sparse_blas_threads), decided once.
int sparse_module_blas_threads();

}  // namespace planefe
