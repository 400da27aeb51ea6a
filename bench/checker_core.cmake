# The manifest evaluation against embedded databases, compared in the same run with an isql-fb
# session making the same queries.
if(TARGET checker_core)
  veltrix_benchmark(bench_checker_evaluation SOURCES bench_checker_evaluation.cpp
    ${PROJECT_SOURCE_DIR}/tests/checker/FirebirdFixture.cpp
    LIBS checker_core)
  target_include_directories(bench_checker_evaluation PRIVATE ${PROJECT_SOURCE_DIR}/tests/checker)
endif()
