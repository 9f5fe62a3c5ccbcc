# The Wayland protocols q_snap speaks itself on wlroots compositors: wlr-screencopy
# for the screen's pixels and xdg-output for each output's logical place. Their XML
# ships in Debian 12 only with the Rust crate's sources (librust-wayland-protocols-dev);
# wayland-scanner makes their C code. Sets QSNAP_WLR_PROTOCOLS, a library of that code,
# and QSNAP_WAYLAND_PROTOCOL_DIR, where the benchmarks find the stable protocols.
file(GLOB QSNAP_WAYLAND_PROTOCOL_DIRS LIST_DIRECTORIES true /usr/share/cargo/registry/wayland-protocols-*)
list(SORT QSNAP_WAYLAND_PROTOCOL_DIRS)
set(QSNAP_WLR_XMLS "")
if(QSNAP_WAYLAND_PROTOCOL_DIRS)
  list(GET QSNAP_WAYLAND_PROTOCOL_DIRS -1 protocol_dir)
  set(QSNAP_WAYLAND_PROTOCOL_DIR ${protocol_dir}/protocols)
  foreach(xml wlr-protocols/unstable/wlr-screencopy-unstable-v1.xml protocols/unstable/xdg-output/xdg-output-unstable-v1.xml)
    if(EXISTS ${protocol_dir}/${xml})
      list(APPEND QSNAP_WLR_XMLS ${protocol_dir}/${xml})
    endif()
  endforeach()
endif()
find_program(QSNAP_WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(QSNAP_WL_CLIENT IMPORTED_TARGET wayland-client)
pkg_check_modules(QSNAP_PIXMAN IMPORTED_TARGET pixman-1)
list(LENGTH QSNAP_WLR_XMLS found_xmls)
if(NOT found_xmls EQUAL 2 OR NOT QSNAP_WAYLAND_SCANNER OR NOT QSNAP_WL_CLIENT_FOUND OR NOT QSNAP_PIXMAN_FOUND)
  message(FATAL_ERROR "q_snap reads the screen of sway through wlr-screencopy: install librust-wayland-protocols-dev "
                      "(the protocols' XML), libwayland-dev (wayland-scanner, wayland-client) and libpixman-1-dev "
                      "(scripts/install-deps.sh run)")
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
qsnap_wayland_client_code(sources ${QSNAP_WLR_XMLS})
enable_language(C)
add_library(qsnap_wlr_protocols STATIC ${sources})
target_include_directories(qsnap_wlr_protocols PUBLIC ${QSNAP_WAYLAND_GENERATED})
target_link_libraries(qsnap_wlr_protocols PUBLIC PkgConfig::QSNAP_WL_CLIENT)
set(QSNAP_WLR_PROTOCOLS qsnap_wlr_protocols PkgConfig::QSNAP_PIXMAN)
