# Libraries the programs open when first used (dlopen) instead of linking
# them: the loader then does not map and relocate them at every start.
# Nothing links them, so neither the linker nor dpkg-shlibdeps sees them;
# these helpers give the name to open and the Debian package to depend on.

# The name the dynamic loader knows a library file by (its SONAME).
function(fendrill_soname out library)
  get_filename_component(real "${library}" REALPATH)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no SONAME found in ${real} (objdump: ${CMAKE_OBJDUMP})")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Records a library opened at run time, by its SONAME, for the package's
# Depends (fendrill_loaded_library_depends).
function(fendrill_loaded_library soname)
  set_property(GLOBAL APPEND PROPERTY FENDRILL_LOADED_LIBRARIES "${soname}")
endfunction()

# The Debian dependencies of the recorded libraries, as dpkg-shlibdeps
# would write them from the packages' shlibs ("libssl3 (>= 3.0.0)"),
# joined with ", ". Empty where dpkg does not know them (not a Debian build
# machine): the package is Debian's only.
function(fendrill_loaded_library_depends out)
  get_property(sonames GLOBAL PROPERTY FENDRILL_LOADED_LIBRARIES)
  find_program(FENDRILL_DPKG_QUERY dpkg-query)
  find_program(FENDRILL_DPKG dpkg)
  set(result "")
  if(FENDRILL_DPKG_QUERY AND FENDRILL_DPKG)
    execute_process(COMMAND "${FENDRILL_DPKG}" --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(soname IN LISTS sonames)
      # libcrypto.so.3: name libcrypto, version 3, as shlibs files key them.
      if(NOT soname MATCHES "^(.+)\\.so\\.(.+)$")
        message(FATAL_ERROR "${soname} is not of the form NAME.so.VERSION")
      endif()
      set(name "${CMAKE_MATCH_1}")
      set(version "${CMAKE_MATCH_2}")
      execute_process(COMMAND "${FENDRILL_DPKG_QUERY}" -S "*/${soname}" OUTPUT_VARIABLE owners ERROR_QUIET)
      if(NOT owners MATCHES "(^|\n)([^:, \n]+):${arch}: ")
        message(WARNING "no installed package of ${arch} holds ${soname}: the package will not depend on it")
        continue()
      endif()
      set(package "${CMAKE_MATCH_2}")
      execute_process(COMMAND "${FENDRILL_DPKG_QUERY}" --control-show "${package}:${arch}" shlibs
                      OUTPUT_VARIABLE shlibs ERROR_QUIET)
      if(shlibs MATCHES "(^|\n)${name} ${version} ([^\n]+)")
        list(APPEND result "${CMAKE_MATCH_2}")
      else()
        list(APPEND result "${package}")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES result)
  list(JOIN result ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
