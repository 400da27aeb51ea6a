# The installation search against `find` over the same generated tree (target: within 1.5 times),
# and the cost of one installation row.
if(TARGET checker_core AND TARGET testbed_workstation)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  veltrix_benchmark(bench_checker_search SOURCES bench_checker_search.cpp
    LIBS checker_core testbed_workstation Qt6::Core)
endif()
