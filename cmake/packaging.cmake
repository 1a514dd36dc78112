# Install rules and the Debian package. Included last from the top level, so
# that every executable is known by then: the companion tools are installed
# when they are built (the drawing tool needs Graphviz, the importer Graphviz's
# cgraph and libxml2), and a man page of
# man/ is installed unless it belongs to a tool that was not built.
include(GNUInstallDirs)

set(CHEMINS_PROGRAMS chemins chemins-verifier chemins-dessiner chemins-importer)
foreach(program IN LISTS CHEMINS_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The tools' shared code is linked statically; should it ever become a shared
# library, the tools would need it installed beside them.
if(TARGET chemins_companion)
  get_target_property(companion_type chemins_companion TYPE)
  if(companion_type STREQUAL "SHARED_LIBRARY")
    install(TARGETS chemins_companion LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()

file(GLOB CHEMINS_MAN_PAGES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/man/fr/*.[1-9]")
foreach(page IN LISTS CHEMINS_MAN_PAGES)
  get_filename_component(page_name "${page}" NAME_WLE)
  get_filename_component(page_section "${page}" LAST_EXT)
  string(SUBSTRING "${page_section}" 1 -1 page_section)
  if(page_name IN_LIST CHEMINS_PROGRAMS AND NOT TARGET ${page_name})
    continue()
  endif()
  install(FILES "${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${page_section})
endforeach()

install(FILES examples/matrice.txt examples/texte.txt examples/routes.csv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# `cpack -G DEB` in a build folder. The dependencies are read from the
# installed binaries when dpkg-shlibdeps (dpkg-dev) and file, which CPack needs
# for it, are there; otherwise they are the libraries the programs are known
# to link.
set(CPACK_PACKAGE_NAME chemins)
set(CPACK_PACKAGE_VENDOR "chemins")
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "chemins maintainers <chemins@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explore a network of places layer by layer, by counting walks")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "chemins reads the adjacency matrix of an undirected graph from matrice.txt, checks it, then\n"
  "explores the graph from point 1, one layer at a time, printing the edges between the points\n"
  "whose walk count is the smallest of their layer, until the last point is reached. Points are\n"
  "shown by number or by names read from texte.txt. The dialogue is in French.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(CHEMINS_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(CHEMINS_FILE file)
mark_as_advanced(CHEMINS_DPKG_SHLIBDEPS CHEMINS_FILE)
if(CHEMINS_DPKG_SHLIBDEPS AND CHEMINS_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5)")
  if(TARGET chemins-dessiner)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libgvc6 (>= 2.42), libcgraph6 (>= 2.42)")
  endif()
  if(TARGET chemins-importer)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libcgraph6 (>= 2.42), libxml2 (>= 2.9)")
  endif()
endif()
include(CPack)
