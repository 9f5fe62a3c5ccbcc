# The Wayland protocols q_snap speaks itself on wlroots compositors: wlr-screencopy
# for the screen's pixels and xdg-output for each output's logical place. xdg-output
# comes with wayland-protocols; the wlroots protocols' XML ships in Debian only with a
# Rust crate's sources (librust-wayland-protocols-dev in Debian 12, a crate of its own,
# librust-wayland-protocols-wlr-dev, later). wayland-scanner makes their C code. Sets
# QSNAP_WLR_PROTOCOLS, a library of that code, QSNAP_WAYLAND_PROTOCOL_DIR, where the
# benchmarks find the stable protocols, and qsnap_wlr_protocol_xml for the tests.

# Sets `out` to the XML of the wlroots protocol `name` from whichever crate carries it
# (its newest version where there are several), or to "" when none does.
function(qsnap_wlr_protocol_xml out name)
  file(GLOB found /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/${name}.xml)
  list(SORT found COMPARE NATURAL)
  set(xml "")
  if(found)
    list(GET found -1 xml)
  endif()
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

qsnap_wlr_protocol_xml(screencopy_xml wlr-screencopy-unstable-v1)
# pkg-config puts its sysroot, "/", before the folder.
pkg_get_variable(protocol_dir wayland-protocols pkgdatadir)
cmake_path(SET QSNAP_WAYLAND_PROTOCOL_DIR NORMALIZE "${protocol_dir}")
set(xdg_output_xml ${QSNAP_WAYLAND_PROTOCOL_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml)
find_program(QSNAP_WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(QSNAP_WL_CLIENT IMPORTED_TARGET wayland-client)
pkg_check_modules(QSNAP_PIXMAN IMPORTED_TARGET pixman-1)
set(missing "")
if(NOT screencopy_xml)
  list(APPEND missing "the wlr-screencopy XML (librust-wayland-protocols-dev in Debian 12, librust-wayland-protocols-wlr-dev later)")
endif()
if(NOT QSNAP_WAYLAND_PROTOCOL_DIR OR NOT EXISTS ${xdg_output_xml})
  list(APPEND missing "the xdg-output XML (wayland-protocols)")
endif()
if(NOT QSNAP_WAYLAND_SCANNER OR NOT QSNAP_WL_CLIENT_FOUND)
  list(APPEND missing "wayland-scanner and wayland-client (libwayland-dev)")
endif()
if(NOT QSNAP_PIXMAN_FOUND)
  list(APPEND missing "pixman (libpixman-1-dev)")
endif()
if(missing)
  list(JOIN missing "; " missing)
  message(FATAL_ERROR "q_snap reads the screen of sway through wlr-screencopy and needs ${missing}: "
                      "scripts/install-deps.sh run installs them")
endif()
set(QSNAP_WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/generated/wayland)
# Appends to the list named `out` the client code wayland-scanner makes of each protocol XML.
function(qsnap_wayland_client_code out)
  set(made ${${out}})
  foreach(xml IN LISTS ARGN)
    get_filename_component(name ${xml} NAME_WE)
    set(prefix ${QSNAP_WAYLAND_GENERATED}/${name})
    add_custom_command(
      OUTPUT ${prefix}-client-protocol.h ${prefix}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QSNAP_WAYLAND_GENERATED}
      COMMAND ${QSNAP_WAYLAND_SCANNER} client-header ${xml} ${prefix}-client-protocol.h
      COMMAND ${QSNAP_WAYLAND_SCANNER} private-code ${xml} ${prefix}-protocol.c
      DEPENDS ${xml})
    list(APPEND made ${prefix}-client-protocol.h ${prefix}-protocol.c)
  endforeach()
  set(${out} ${made} PARENT_SCOPE)
endfunction()
set(sources "")
qsnap_wayland_client_code(sources ${screencopy_xml} ${xdg_output_xml})
enable_language(C)
add_library(qsnap_wlr_protocols STATIC ${sources})
target_include_directories(qsnap_wlr_protocols PUBLIC ${QSNAP_WAYLAND_GENERATED})
target_link_libraries(qsnap_wlr_protocols PUBLIC PkgConfig::QSNAP_WL_CLIENT)
set(QSNAP_WLR_PROTOCOLS qsnap_wlr_protocols PkgConfig::QSNAP_PIXMAN)
