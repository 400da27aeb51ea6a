veltrix_benchmark(bench_xml_load SOURCES bench_xml_load.cpp LIBS support)
