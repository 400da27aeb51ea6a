# The package download's transfer against `curl -o` of the same loopback address.
if(TARGET checker_core)
  veltrix_benchmark(bench_checker_download SOURCES bench_checker_download.cpp
    ${PROJECT_SOURCE_DIR}/tests/common/LoopbackHttpServer.cpp LIBS checker_core)
endif()
