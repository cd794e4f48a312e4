# What `cmake --install` puts where, and the Debian package that
# `cpack -G DEB` makes of it (scripts/package.sh runs both).
include(GNUInstallDirs)
set(ZANTORIA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zantoria)

install(TARGETS zantoria zantoria-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zantoria-db)
  install(TARGETS zantoria-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

foreach(page ${ZANTORIA_MAN_PAGES})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/completions/zantoria
              ${PROJECT_SOURCE_DIR}/completions/zantoria-db
              ${PROJECT_SOURCE_DIR}/completions/zantoria-view
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

file(GLOB zantoria_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${zantoria_docs}
              ${PROJECT_BINARY_DIR}/Zantoria.Doc ${PROJECT_BINARY_DIR}/Zantoria.new
        DESTINATION ${ZANTORIA_DOC_DIR})
# The package's copyright and changelog, where Debian looks for them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${ZANTORIA_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo-bbs DESTINATION ${ZANTORIA_DOC_DIR}
        PATTERN .keep EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/examples/Files.cfg.template
              ${PROJECT_SOURCE_DIR}/examples/Files.cfg.template.txt
              ${PROJECT_SOURCE_DIR}/examples/Bull.cfg.template
              ${PROJECT_SOURCE_DIR}/examples/Bull.cfg.template.txt
              ${PROJECT_SOURCE_DIR}/examples/crontab
        DESTINATION ${ZANTORIA_DOC_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/systemd/zantoria.service
              ${PROJECT_SOURCE_DIR}/examples/systemd/zantoria.timer
        DESTINATION ${ZANTORIA_DOC_DIR}/examples/systemd)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zantoria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zantoria")
set(CPACK_PACKAGE_CONTACT "Zantoria developers <zantoria@zantoria.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file lists of a BBS from its file database")
set(CPACK_PACKAGE_DESCRIPTION
    "zantoria writes the nightly file lists of a bulletin-board system (an
ASCII list and a colour bulletin) from the BBS file database, archives the
list and brings its record in the database up to date. zantoria-db creates,
loads, dumps, checks and repairs the file database; zantoria-view shows the
colour list on a terminal or writes it as a web page.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link (libc6, libstdc++6, libncursesw6,
# libtinfo6 ...) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zip is the demo's archiver; man-db and bash-completion make the manual
# pages and the completions work.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, man-db, bash-completion")
include(CPack)
