# Packages made by CPack: `make package` gives a Debian package on Linux, and
# `make windows-package` a zip of the Windows build.
set(CPACK_PACKAGE_NAME plorvane)
set(CPACK_PACKAGE_VENDOR "the plorvane authors")
set(CPACK_PACKAGE_CONTACT "The plorvane authors <plorvane@example.org>")
# Each Debian package's description starts with its own summary line, so the
# common summary is left unset (CPack would put it before each).
set(plorvane_summary "cut a picture into 64 test crops of every horizontal alignment")
set(CPACK_PACKAGE_DESCRIPTION
    "plorvane reads one 640x400 picture with one byte per pixel and a 768-byte
palette, stored as a DJP file, and writes 64 crops of it as PMT files: every
combination of a left offset and a right trim of 0 to 7 columns. The crops are
meant for testing code that must cope with every horizontal alignment of a
picture, such as blitters, packers and converters working a byte or a word at
a time.
.
The package also holds pmt2png, which shows a PMT or DJP picture as a PNG,
png2djp, which turns a 640x400 indexed or grey PNG into a DJP picture,
pmtcmp, which checks a program's output against the crops, index by index,
pmtcrops, which cuts sets for wider alignments from any picture, and
pmtsample, which makes a picture that shows every alignment fault.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

  # Three packages: the programs, the shared library, and its development
  # files (headers, the static library, pkg-config and CMake files, the manual).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tools library development)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME plorvane)
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "${plorvane_summary}\n${CPACK_PACKAGE_DESCRIPTION}")
  # The shared library's package is named by its ABI, as its SONAME is.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libplorvane${PLORVANE_ABI})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libplorvane-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/ldconfig_trigger.cmake)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
      "check a picture routine on every alignment, in memory, between guard pages
libplorvane checks a routine that converts pictures, in the user's own test
suite: each crop of every left offset and right trim is laid out at the
address alignment it has in its source and again at a page's end, between
inaccessible pages, with poisoned padding; the routine's output is compared
with a reference's, and every fault, overrun, change of the source and
unwritten pixel is found and named, with the likely cause and the rule
behind the crops that fail.")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "check a picture routine on every alignment: development files
The C and C++ headers of libplorvane, its static library, a pkg-config file,
a CMake package (find_package(plorvane), target plorvane::plorvane) and the
manual plorvane-check(3).")

  # Debian's own documents, in each package: the licence in its
  # machine-readable form and a changelog, gzipped with -n so that the
  # package is the same bytes each time.
  set(doc ${PROJECT_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc}/changelog @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.gz
                     COMMAND ${GZIP_PROGRAM} -n -9 -c ${doc}/changelog > ${doc}/changelog.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog.in VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${doc}/changelog.gz)
  foreach(package tools:plorvane library:${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME}
                  development:libplorvane-dev)
    string(REPLACE ":" ";" parts ${package})
    list(GET parts 0 component)
    list(GET parts 1 name)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
  endforeach()
endif()
include(CPack)
