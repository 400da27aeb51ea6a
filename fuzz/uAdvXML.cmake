veltrix_fuzzer(fuzz_xml_load SOURCES fuzz_xml_load.cpp LIBS support)
