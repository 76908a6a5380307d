# Packages made by CPack: `make package` gives a Debian package on Linux, and
# `make windows-package` a zip of the Windows build.
set(CPACK_PACKAGE_NAME plorvane)
set(CPACK_PACKAGE_VENDOR "the plorvane authors")
set(CPACK_PACKAGE_CONTACT "The plorvane authors <plorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a picture into 64 test crops of every horizontal alignment")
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

  # Debian's own documents: the licence in its machine-readable form and a
  # changelog, gzipped with -n so that the package is the same bytes each time.
  set(doc ${PROJECT_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc}/changelog @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.gz
                     COMMAND ${GZIP_PROGRAM} -n -9 -c ${doc}/changelog > ${doc}/changelog.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog.in VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${doc}/changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
include(CPack)
