# The Windows programs as one zip per architecture: what a user copies to a
# Windows machine. `cmake --build --preset windows-i686 --target windows_zip`
# writes build/windows-i686/Fendrill-<version>-<arch>.zip.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(fendrill_arch win32)
else()
  set(fendrill_arch win64)
endif()
set(fendrill_zip ${PROJECT_BINARY_DIR}/Fendrill-${PROJECT_VERSION}-${fendrill_arch}.zip)
set(FENDRILL_ZIP_FILE ${fendrill_zip})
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
# Part of every build, so that its test finds it.
add_custom_target(windows_zip ALL DEPENDS ${fendrill_zip})

# An installer beside the zip, when NSIS is there (Debian's nsis package):
# `--target windows_installer` writes Fendrill-<version>-<arch>-setup.exe.
find_program(FENDRILL_MAKENSIS makensis)
if(FENDRILL_MAKENSIS)
  set(FENDRILL_INSTALLER ${PROJECT_BINARY_DIR}/Fendrill-${PROJECT_VERSION}-${fendrill_arch}-setup.exe)
  set(FENDRILL_PACKAGE_ROOT ${fendrill_zip_root})
  if(fendrill_arch STREQUAL win64)
    set(FENDRILL_INSTALL_DIR "$PROGRAMFILES64")
  else()
    set(FENDRILL_INSTALL_DIR "$PROGRAMFILES")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fendrill-installer.nsi.in ${PROJECT_BINARY_DIR}/fendrill-installer.nsi
                 @ONLY)
  add_custom_command(OUTPUT ${FENDRILL_INSTALLER}
    COMMAND ${FENDRILL_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${PROJECT_BINARY_DIR}/fendrill-installer.nsi
    DEPENDS ${fendrill_zip} ${PROJECT_BINARY_DIR}/fendrill-installer.nsi
    VERBATIM)
  add_custom_target(windows_installer ALL DEPENDS ${FENDRILL_INSTALLER})
endif()
