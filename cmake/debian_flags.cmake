# Debian's build flags, as dpkg-buildflags gives them with every hardening
# feature on (format checks, fortified functions, the stack protector, a
# read-only relocation table bound at start-up), added to the project's own
# when CHEMINS_DEBIAN_FLAGS is on, as it is in the package preset. The
# fortified functions need optimisation, which every build type but Debug
# gets from them. Included before any target, so that every one is built with them.
option(CHEMINS_DEBIAN_FLAGS "Add Debian's hardening flags from dpkg-buildflags" OFF)
if(NOT CHEMINS_DEBIAN_FLAGS)
  return()
endif()
find_program(CHEMINS_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(CHEMINS_DPKG_BUILDFLAGS)
if(NOT CHEMINS_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (dpkg-dev) not found: the programs are built without Debian's hardening flags")
  return()
endif()

function(chemins_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${CHEMINS_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

chemins_debian_flags(CPPFLAGS debian_cppflags)
chemins_debian_flags(CXXFLAGS debian_cxxflags)
chemins_debian_flags(LDFLAGS debian_ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${debian_cppflags} ${debian_cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${debian_ldflags}")
message(STATUS "Debian's build flags: ${debian_cppflags} ${debian_cxxflags} ${debian_ldflags}")
