# The Windows programs as one zip per architecture: what a user copies to a
# Windows machine. `cmake --build --preset windows-i686 --target windows_zip`
# writes build/windows-i686/Fendrill-<version>-<arch>.zip.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(fendrill_arch win32)
else()
  set(fendrill_arch win64)
endif()
set(fendrill_zip ${PROJECT_BINARY_DIR}/Fendrill-${PROJECT_VERSION}-${fendrill_arch}.zip)
set(fendrill_zip_root ${PROJECT_BINARY_DIR}/zip/Fendrill-${PROJECT_VERSION}-${fendrill_arch})

# Both programs when the window is built; the terminal program always.
set(fendrill_zip_programs $<TARGET_FILE:fendrill-cli>)
set(fendrill_zip_shipped ${fendrill_zip_root}/$<TARGET_FILE_NAME:fendrill-cli>)
set(fendrill_zip_depends fendrill-cli)
if(TARGET fendrill)
  list(APPEND fendrill_zip_programs $<TARGET_FILE:fendrill>)
  list(APPEND fendrill_zip_shipped ${fendrill_zip_root}/$<TARGET_FILE_NAME:fendrill>)
  list(APPEND fendrill_zip_depends fendrill)
endif()

add_custom_command(OUTPUT ${fendrill_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fendrill_zip_root}
  COMMAND ${CMAKE_COMMAND} -E copy ${fendrill_zip_programs} ${fendrill_zip_root}
  # The debug information stays in the build; users get the programs.
  COMMAND ${CMAKE_STRIP} --strip-debug ${fendrill_zip_shipped}
  # Notepad reads the text as Chinese on any Windows: UTF-8 with its mark, CRLF.
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/res/说明.txt -DOUT=${fendrill_zip_root}/说明.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${fendrill_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${fendrill_zip} --format=zip Fendrill-${PROJECT_VERSION}-${fendrill_arch}
  DEPENDS ${fendrill_zip_depends} ${PROJECT_SOURCE_DIR}/res/说明.txt ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${fendrill_zip})
