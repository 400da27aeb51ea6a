# The installation search with the real search dialog in a QApplication against `find` over the
# same generated tree (target: within 3.5 times), the dialog's repaint rate, the cancel's delay,
# and the cost of one installation row.
if(TARGET veltrixcheck_forms AND TARGET testbed_workstation)
  veltrix_benchmark(bench_checker_search SOURCES bench_checker_search.cpp
    LIBS veltrixcheck_forms testbed_workstation)
endif()
