# LAPACK's condition estimator dlacn2 and the three BLAS routines it calls,
# linked statically from the reference builds of LAPACK and BLAS: every run
# estimates the condition of its system, and a run of the dense system must
# not load OpenBLAS (its threads and buffers) for that. scripts/install-deps.sh
# installs them (liblapack-dev, libblas-dev).
set(_planefe_arch_lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
find_library(REFERENCE_LAPACK_STATIC NAMES liblapack.a PATHS ${_planefe_arch_lib}/lapack NO_DEFAULT_PATH)
find_library(REFERENCE_BLAS_STATIC NAMES libblas.a PATHS ${_planefe_arch_lib}/blas NO_DEFAULT_PATH)
foreach(_var REFERENCE_LAPACK_STATIC REFERENCE_BLAS_STATIC)
  if(NOT ${_var})
    message(FATAL_ERROR "${_var} not found: run scripts/install-deps.sh to install the reference LAPACK and BLAS")
  endif()
endforeach()

add_library(planefe_estimator_libs INTERFACE)
target_link_libraries(planefe_estimator_libs INTERFACE ${REFERENCE_LAPACK_STATIC} ${REFERENCE_BLAS_STATIC})
