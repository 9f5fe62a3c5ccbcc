# q_snap's GNOME Shell extension, made for the shell it is installed for: GNOME Shell 45
# and later load an extension as an ES module, 43 and 44 as a script of the shell's own
# imports system. What the extension does is written once (service.js); each form's
# template adds its imports and entry point. Included by the build and by the install
# script (cmake -P), which makes the extension for the shell installed then.

set(QSNAP_GNOME_EXTENSION_SOURCES ${CMAKE_CURRENT_LIST_DIR})

# The shells each form declares in metadata.json: those the tests run it on (Debian 12's
# GNOME Shell and Debian 13's).
set(QSNAP_GNOME_SHELL_VERSIONS_legacy 43)
set(QSNAP_GNOME_SHELL_VERSIONS_module 48)

# The major version of the GNOME Shell installed here; where none is installed, the one
# this Debian release offers (a package made for the release); empty when neither is known.
function(qsnap_gnome_shell_major out)
  set(major "")
  execute_process(COMMAND gnome-shell --version OUTPUT_VARIABLE said ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND said MATCHES "GNOME Shell ([0-9]+)")
    set(major ${CMAKE_MATCH_1})
  else()
    execute_process(COMMAND apt-cache policy gnome-shell OUTPUT_VARIABLE said ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND said MATCHES "Candidate: ([0-9]+)\\.")
      set(major ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${major}" PARENT_SCOPE)
endfunction()

# Writes into DIR the extension for GNOME Shell MAJOR (empty: of today's GNOME):
# extension.js in the form that shell loads, and metadata.json naming EXECUTABLE (a path,
# or a generator expression for file(GENERATE)) as the one program it serves.
function(qsnap_write_gnome_extension dir major executable)
  if(major AND major LESS 45)
    set(form legacy)
  else()
    set(form module)
  endif()
  # Made anew when the shared part changes, as configure_file's templates are.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QSNAP_GNOME_EXTENSION_SOURCES}/service.js)
  file(READ ${QSNAP_GNOME_EXTENSION_SOURCES}/service.js QSNAP_GNOME_SERVICE)
  string(STRIP "${QSNAP_GNOME_SERVICE}" QSNAP_GNOME_SERVICE)
  configure_file(${QSNAP_GNOME_EXTENSION_SOURCES}/extension-${form}.js.in ${dir}/extension.js @ONLY)
  list(JOIN QSNAP_GNOME_SHELL_VERSIONS_${form} "\", \"" versions)
  set(QSNAP_GNOME_SHELL_VERSIONS "\"${versions}\"")
  set(QSNAP_EXEC "${executable}")
  configure_file(${QSNAP_GNOME_EXTENSION_SOURCES}/metadata.json.in ${dir}/metadata.json @ONLY)
endfunction()
