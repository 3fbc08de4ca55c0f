# The iterative solver's libraries: PETSc (Debian's build, with hypre) on Open
# MPI, found through pkg-config. scripts/install-deps.sh installs them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLANEFE_PETSC IMPORTED_TARGET petsc ompi-c)
if(NOT PLANEFE_PETSC_FOUND)
  message(FATAL_ERROR "PETSc or Open MPI not found: run scripts/install-deps.sh to install the iterative solver's libraries")
endif()
add_library(planefe_iterative_libs INTERFACE)
target_link_libraries(planefe_iterative_libs INTERFACE PkgConfig::PLANEFE_PETSC)
