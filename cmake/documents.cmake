# Documents made at build time from the sources:
# - Zantoria.Doc and Zantoria.new, the DOS text documents the program's
#   messages name, from docs/ (see src/doctext);
# - the manual pages and the package's changelog compressed, as Debian
#   installs them.
set(ZANTORIA_DOC_SOURCES
    ${PROJECT_SOURCE_DIR}/docs/setup.md
    ${PROJECT_SOURCE_DIR}/docs/list-config.md
    ${PROJECT_SOURCE_DIR}/docs/bulletin-config.md)
set(ZANTORIA_NEW_SOURCES ${PROJECT_SOURCE_DIR}/docs/zantoria-new.md)

add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/Zantoria.Doc
  COMMAND zantoria-doctext ${PROJECT_BINARY_DIR}/Zantoria.Doc ${ZANTORIA_DOC_SOURCES}
  DEPENDS zantoria-doctext ${ZANTORIA_DOC_SOURCES}
  COMMENT "Writing Zantoria.Doc")
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/Zantoria.new
  COMMAND zantoria-doctext ${PROJECT_BINARY_DIR}/Zantoria.new ${ZANTORIA_NEW_SOURCES}
  DEPENDS zantoria-doctext ${ZANTORIA_NEW_SOURCES}
  COMMENT "Writing Zantoria.new")

set(ZANTORIA_MAN_PAGES zantoria zantoria-db zantoria-view)
set(zantoria_man_outputs "")
foreach(page ${ZANTORIA_MAN_PAGES})
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND zantoria_man_outputs ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()

# The Debian package's changelog, compressed. The package's version has no
# Debian revision (it is its own upstream, a native package), so Debian
# names the file changelog.gz, not changelog.Debian.gz.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)

add_custom_target(zantoria_documents ALL
  DEPENDS ${PROJECT_BINARY_DIR}/Zantoria.Doc ${PROJECT_BINARY_DIR}/Zantoria.new
          ${zantoria_man_outputs} ${PROJECT_BINARY_DIR}/changelog.gz)
