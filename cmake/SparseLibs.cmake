# The sparse direct solver's libraries: CHOLMOD and UMFPACK of SuiteSparse (with METIS)
# and the OpenMP build of OpenBLAS, named directly so that the BLAS the
# factorisation runs on, and its thread control, do not depend on which BLAS
# the system's alternatives select. scripts/install-deps.sh installs them.
set(_planefe_deps_hint "run scripts/install-deps.sh to install the sparse solver's libraries")
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse)
find_library(CHOLMOD_LIBRARY cholmod)
find_library(UMFPACK_LIBRARY umfpack)
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig)
find_library(OPENBLAS_OPENMP_LIBRARY openblas
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-openmp NO_DEFAULT_PATH)
foreach(_var CHOLMOD_INCLUDE_DIR CHOLMOD_LIBRARY UMFPACK_LIBRARY SUITESPARSECONFIG_LIBRARY OPENBLAS_OPENMP_LIBRARY)
  if(NOT ${_var})
    message(FATAL_ERROR "${_var} not found: ${_planefe_deps_hint}")
  endif()
endforeach()

add_library(planefe_sparse_libs INTERFACE)
target_include_directories(planefe_sparse_libs SYSTEM INTERFACE ${CHOLMOD_INCLUDE_DIR})
target_link_libraries(planefe_sparse_libs INTERFACE
  ${CHOLMOD_LIBRARY} ${UMFPACK_LIBRARY} ${SUITESPARSECONFIG_LIBRARY} ${OPENBLAS_OPENMP_LIBRARY})
