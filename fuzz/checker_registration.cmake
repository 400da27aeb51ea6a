# Parsers of outside input in the checker's core: the registration record of xml.tar, and the
# ids of the update manifest.
if(TARGET checker_core)
  veltrix_fuzzer(fuzz_checker_registration SOURCES fuzz_checker_registration.cpp LIBS checker_core)
  veltrix_fuzzer(fuzz_checker_linkid SOURCES fuzz_checker_linkid.cpp LIBS checker_core)
endif()
