# The version the programs print with --version: the system's own version
# and the build's (the package version and the git commit it was built
# from, read when the build folder is configured).
set(ZANTORIA_SYSTEM_VERSION "4.00g")
set(ZANTORIA_PACKAGE_VERSION "1.0.0")
execute_process(
  COMMAND git rev-parse --short HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE zantoria_git_commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE zantoria_git_result)
if(NOT zantoria_git_result EQUAL 0 OR zantoria_git_commit STREQUAL "")
  set(zantoria_git_commit "unknown")
endif()
set(ZANTORIA_VERSION_TEXT
    "${ZANTORIA_SYSTEM_VERSION} (build ${ZANTORIA_PACKAGE_VERSION}-${zantoria_git_commit})")
