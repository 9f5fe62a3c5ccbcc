# The Wayland protocols q_snap speaks itself on wlroots compositors: wlr-screencopy
# for the screen's pixels and xdg-output for each output's logical place. Their XML
# ships in Debian 12 only with the Rust crate's sources (librust-wayland-protocols-dev);
# wayland-scanner makes their C code. Sets QSNAP_WLR_PROTOCOLS, a library of that code.
file(GLOB QSNAP_WAYLAND_PROTOCOL_DIRS LIST_DIRECTORIES true /usr/share/cargo/registry/wayland-protocols-*)
list(SORT QSNAP_WAYLAND_PROTOCOL_DIRS)
set(QSNAP_WLR_XMLS "")
if(QSNAP_WAYLAND_PROTOCOL_DIRS)
  list(GET QSNAP_WAYLAND_PROTOCOL_DIRS -1 protocol_dir)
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
set(generated ${CMAKE_BINARY_DIR}/generated/wayland)
set(sources "")
foreach(xml IN LISTS QSNAP_WLR_XMLS)
  get_filename_component(name ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${QSNAP_WAYLAND_SCANNER} client-header ${xml} ${generated}/${name}-client-protocol.h
    COMMAND ${QSNAP_WAYLAND_SCANNER} private-code ${xml} ${generated}/${name}-protocol.c
    DEPENDS ${xml})
  list(APPEND sources ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c)
endforeach()
enable_language(C)
add_library(qsnap_wlr_protocols STATIC ${sources})
target_include_directories(qsnap_wlr_protocols PUBLIC ${generated})
target_link_libraries(qsnap_wlr_protocols PUBLIC PkgConfig::QSNAP_WL_CLIENT)
set(QSNAP_WLR_PROTOCOLS qsnap_wlr_protocols PkgConfig::QSNAP_PIXMAN)
