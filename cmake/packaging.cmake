# Install rules and the Debian package. Included last from the top level, so
# that every executable is known by then: the verifier, the dessiner and the
# importer are installed when they are built (the drawing tool needs Graphviz,
# the importer Graphviz's cgraph, libxml2, igraph and libutf8proc), and a man
# page is installed unless it belongs to a tool that was not built.
include(GNUInstallDirs)

set(CHEMINS_PROGRAMS chemins chemins-verifier chemins-dessiner chemins-importer)
foreach(program IN LISTS CHEMINS_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # A stripped program also loses the compilers' version strings, as
    # Debian's own packages do.
    if(CMAKE_OBJCOPY)
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
    endif()
  endif()
endforeach()
# Every library of the project is built static, into the programs that link
# it: the programs are all there is to install.

# The maintainer named in the package and its changelog: -DCHEMINS_MAINTAINER,
# or Debian's usual DEBFULLNAME and DEBEMAIL, or a placeholder.
set(chemins_default_maintainer "chemins maintainers <chemins@example.org>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(chemins_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(CHEMINS_MAINTAINER "${chemins_default_maintainer}" CACHE STRING
  "The package's maintainer, as \"Name <address>\"")
if(NOT CHEMINS_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "CHEMINS_MAINTAINER must read \"Name <address>\", not \"${CHEMINS_MAINTAINER}\"")
endif()

# Pages and the changelog are installed compressed (gzip -9n: no name, no
# time, so the same sources give the same bytes), as Debian's policy asks
# and man reads them. The English pages are the default ones, the French
# ones those of the fr locale.
find_program(CHEMINS_GZIP gzip REQUIRED)
mark_as_advanced(CHEMINS_GZIP)
set(chemins_compressed "")
function(chemins_install_compressed source name destination)
  set(copy "${PROJECT_BINARY_DIR}/compressed/${destination}/${name}")
  add_custom_command(OUTPUT "${copy}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
    COMMAND ${CHEMINS_GZIP} -9nf "${copy}"
    DEPENDS "${source}" VERBATIM)
  install(FILES "${copy}.gz" DESTINATION "${destination}")
  set(chemins_compressed ${chemins_compressed} "${copy}.gz" PARENT_SCOPE)
endfunction()

foreach(language en fr)
  file(GLOB pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/man/${language}/*.[1-9]")
  foreach(page IN LISTS pages)
    get_filename_component(page_name "${page}" NAME)
    get_filename_component(page_program "${page}" NAME_WLE)
    get_filename_component(page_section "${page}" LAST_EXT)
    string(SUBSTRING "${page_section}" 1 -1 page_section)
    if(page_program IN_LIST CHEMINS_PROGRAMS AND NOT TARGET ${page_program})
      continue()
    endif()
    set(man_folder "${CMAKE_INSTALL_MANDIR}/man${page_section}")
    if(NOT language STREQUAL "en")
      set(man_folder "${CMAKE_INSTALL_MANDIR}/${language}/man${page_section}")
    endif()
    chemins_install_compressed("${page}" "${page_name}" "${man_folder}")
  endforeach()
endforeach()

# A package made from the project itself is Debian-native: its changelog is
# changelog.gz, and its version has no Debian revision.
set(CHEMINS_PACKAGE_VERSION ${PROJECT_VERSION})
configure_file(packaging/changelog.in "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
chemins_install_compressed("${PROJECT_BINARY_DIR}/packaging/changelog" changelog "${CMAKE_INSTALL_DOCDIR}")
add_custom_target(chemins_compressed_files ALL DEPENDS ${chemins_compressed})

install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/matrice.txt examples/texte.txt examples/routes.csv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# `cpack -G DEB` in a build folder. The dependencies are read from the
# installed binaries when dpkg-shlibdeps (dpkg-dev) and file, which CPack needs
# for it, are there; otherwise they are the libraries the programs are known
# to link.
set(CPACK_PACKAGE_NAME chemins)
set(CPACK_PACKAGE_VENDOR "chemins")
set(CPACK_PACKAGE_CONTACT "${CHEMINS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CHEMINS_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explore a network of places layer by layer, by counting walks")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "chemins reads the adjacency matrix of an undirected graph from matrice.txt,\n"
  "checks it, then explores the graph from point 1, one layer at a time,\n"
  "printing the edges between the points whose walk count is the smallest of\n"
  "their layer, until the last point is reached. Points are shown by number or\n"
  "by names read from texte.txt. The dialogue is in French.\n"
  "\n"
  "chemins-verifier says where the two files go wrong and which answers to\n"
  "type; chemins-importer writes them from an edge list or a graph file\n"
  "(Graphviz, GraphML, GEXF, GML, Pajek); chemins-dessiner draws the search\n"
  "as SVG.")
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
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
           ", libcgraph6 (>= 2.42), libxml2 (>= 2.9), libigraph3 (>= 0.10), libutf8proc2 (>= 2.8)")
  endif()
endif()
include(CPack)
