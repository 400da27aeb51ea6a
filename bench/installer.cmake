if(TARGET installer_core)
  veltrix_benchmark(bench_installer SOURCES bench_installer.cpp
    LIBS installer_core testbed_packmaker)
endif()
