# The checker's parsers of outside input that need neither curl nor Qt: the package listing page
# a download address returns, and the report template beside the checker.
veltrix_fuzzer(fuzz_checker_page SOURCES fuzz_checker_page.cpp
  ${PROJECT_SOURCE_DIR}/checker/uListingPage.cpp LIBS platform)
veltrix_fuzzer(fuzz_checker_template SOURCES fuzz_checker_template.cpp
  ${PROJECT_SOURCE_DIR}/checker/uReportTemplate.cpp LIBS platform)
