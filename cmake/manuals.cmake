# Manual pages: each is made from its template in doc/ with the version filled
# in, then installed gzipped (gzip -n, so the same sources give the same bytes)
# on Unix, or as HTML (mandoc -T html) beside the programs on Windows.
find_program(MANDOC_PROGRAM mandoc)

function(add_manual page)
  set(source ${PROJECT_SOURCE_DIR}/doc/${page}.1.in)
  set(man ${PROJECT_BINARY_DIR}/doc/${page}.1)
  configure_file(${source} ${man} @ONLY)
  if(WIN32)
    if(NOT MANDOC_PROGRAM)
      message(STATUS "mandoc not found: the ${page} manual is left out of the Windows build")
      return()
    endif()
    set(out ${PROJECT_BINARY_DIR}/doc/${page}.html)
    add_custom_command(OUTPUT ${out} COMMAND ${MANDOC_PROGRAM} -T html ${man} > ${out}
                       DEPENDS ${source} VERBATIM)
    install(FILES ${out} DESTINATION .)
  else()
    set(out ${man}.gz)
    add_custom_command(OUTPUT ${out} COMMAND ${GZIP_PROGRAM} -n -9 -c ${man} > ${out}
                       DEPENDS ${source} VERBATIM)
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  add_custom_target(manual_${page} ALL DEPENDS ${out})
endfunction()
