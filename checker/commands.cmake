# The checker's commands (package download, report export, manifest self-update) fetch over HTTP
# with libcurl.
find_package(CURL REQUIRED)
target_link_libraries(checker_core PUBLIC CURL::libcurl)
