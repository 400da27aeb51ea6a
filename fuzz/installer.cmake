# The installer's readers of outside input: package containers and client-carrying packages. The
# fuzz build has no installer layer, so the target builds the installer's archive units itself.
set(installer_archive_sources
  ${PROJECT_SOURCE_DIR}/installer/uClientReplace.cpp
  ${PROJECT_SOURCE_DIR}/installer/uContainer.cpp
  ${PROJECT_SOURCE_DIR}/installer/uPackageArchive.cpp)
veltrix_fuzzer(fuzz_installer_container SOURCES fuzz_installer_container.cpp
  ${installer_archive_sources} LIBS support platform)
target_include_directories(fuzz_installer_container PRIVATE ${PROJECT_SOURCE_DIR})
