# The iterative solver's libraries: PETSc (Debian's build, with hypre) on Open
# MPI, found through pkg-config, and METIS. scripts/install-deps.sh installs them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLANEFE_PETSC IMPORTED_TARGET petsc ompi-c)
if(NOT PLANEFE_PETSC_FOUND)
  message(FATAL_ERROR "PETSc or Open MPI not found: run scripts/install-deps.sh to install the iterative solver's libraries")
endif()
# The graph partitioner of the ranks' parts.
find_path(PLANEFE_METIS_INCLUDE metis.h)
find_library(PLANEFE_METIS_LIBRARY metis)
if(NOT PLANEFE_METIS_INCLUDE OR NOT PLANEFE_METIS_LIBRARY)
  message(FATAL_ERROR "METIS not found: run scripts/install-deps.sh to install the iterative solver's libraries")
endif()
add_library(planefe_iterative_libs INTERFACE)
target_include_directories(planefe_iterative_libs INTERFACE ${PLANEFE_METIS_INCLUDE})
target_link_libraries(planefe_iterative_libs INTERFACE PkgConfig::PLANEFE_PETSC ${PLANEFE_METIS_LIBRARY})
