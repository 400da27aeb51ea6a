veltrix_fuzzer(fuzz_file_version SOURCES fuzz_file_version.cpp LIBS support)
veltrix_fuzzer(fuzz_marked_payload SOURCES fuzz_marked_payload.cpp LIBS support)
veltrix_fuzzer(fuzz_tar_archive SOURCES fuzz_tar_archive.cpp LIBS support)
