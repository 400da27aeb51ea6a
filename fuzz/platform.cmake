veltrix_fuzzer(fuzz_windows_path SOURCES fuzz_windows_path.cpp LIBS platform)
veltrix_fuzzer(fuzz_ini_file SOURCES fuzz_ini_file.cpp LIBS platform)
