# Install rules of the programs and their files, and the Debian packages CPack builds from
# them: "tessarin" (desktop program and chart viewer) and "tessarin-headless" (headless
# logger, its service and the simulated slave). Included by the top CMakeLists.txt.
include(GNUInstallDirs)

set(TESSARIN_APP_ID org.tessarin.Tessarin)
set(pkg ${CMAKE_SOURCE_DIR}/packaging)
set(out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${out})

# The hardening Debian builds with: checked libc calls where optimised, a read-only GOT.
if(CMAKE_BUILD_TYPE MATCHES "Rel" AND NOT TESSARIN_SANITIZE AND NOT TESSARIN_FUZZ)
  foreach(library tessarin_core tessarin_ui)
    if(TARGET ${library})
      target_compile_definitions(${library} PUBLIC _FORTIFY_SOURCE=2)
    endif()
  endforeach()
endif()

# --- programs, manual pages, documentation ---
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(STATUS "help2man not found: no manual pages")
endif()
set(TESSARIN_MAN_PAGES)
# Adds a program to a package component, with its manual page from its own --help.
function(tessarin_program target component files)
  if(NOT TARGET ${target})
    return()
  endif()
  # --as-needed: a library linked but not used (libsystemd in the desktop program) is no
  # dependency of the package.
  target_link_options(${target} PRIVATE LINKER:--as-needed LINKER:-z,relro LINKER:-z,now)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(HELP2MAN)
    set(page ${out}/man/${target}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/man
      COMMAND sh ${pkg}/man/make-man.sh ${page} $<TARGET_FILE_DIR:${target}> ${target}
              ${pkg}/man/${target}.h2m ${files}
      DEPENDS ${target} ${pkg}/man/make-man.sh ${pkg}/man/${target}.h2m ${pkg}/man/files-common.h2m
      COMMENT "Manual page ${target}(1)")
    add_custom_target(man-${target} ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endfunction()

tessarin_program(tessarin-headless headless files)
tessarin_program(tessarin-sim headless "")
tessarin_program(tessarin desktop files)
tessarin_program(tessarin-chart-viewer desktop files)

configure_file(${pkg}/debian/changelog.in ${out}/changelog @ONLY)
add_custom_command(OUTPUT ${out}/changelog.gz
  COMMAND gzip -9n -c ${out}/changelog > ${out}/changelog.gz
  DEPENDS ${out}/changelog)
add_custom_target(package-changelog ALL DEPENDS ${out}/changelog.gz)
foreach(component desktop headless)
  if(component STREQUAL desktop)
    set(name tessarin)
  else()
    set(name tessarin-headless)
  endif()
  install(FILES ${pkg}/copyright ${out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endforeach()

# --- the service ---
# The units name the program by its installed path, known only at install time (CPack
# installs under /usr, a plain cmake --install under CMAKE_INSTALL_PREFIX).
file(READ ${pkg}/systemd/service-body.conf TESSARIN_SERVICE_BODY)
foreach(unit tessarin-headless.service tessarin-headless@.service)
  file(READ ${pkg}/systemd/${unit}.in text)
  string(REPLACE "@TESSARIN_SERVICE_BODY@" "${TESSARIN_SERVICE_BODY}" text "${text}")
  file(WRITE ${out}/${unit}.in "${text}")
  install(CODE "set(TESSARIN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(${out}/${unit}.in ${out}/installed/${unit} @ONLY)"
    COMPONENT headless)
  install(FILES ${out}/installed/${unit} DESTINATION lib/systemd/system COMPONENT headless)
endforeach()
install(FILES ${pkg}/systemd/tessarin.sysusers DESTINATION lib/sysusers.d
  RENAME tessarin.conf COMPONENT headless)

# --- the desktop entry, metainfo and icons ---
if(TESSARIN_UI)
  install(FILES ${pkg}/${TESSARIN_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT desktop)
  configure_file(${pkg}/${TESSARIN_APP_ID}.metainfo.xml ${out}/${TESSARIN_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${out}/${TESSARIN_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT desktop)
  set(icon ${CMAKE_SOURCE_DIR}/src/app/ui/icons/tessarin.svg)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
    RENAME ${TESSARIN_APP_ID}.svg COMPONENT desktop)
  add_executable(render_icon ${pkg}/tools/render_icon.cpp)
  target_link_libraries(render_icon PRIVATE Qt6::Gui Qt6::Svg)
  set(sizes 16 22 24 32 48 64 128 256 512)
  set(pngs)
  foreach(size ${sizes})
    list(APPEND pngs ${out}/icons/${size}x${size}/apps/${TESSARIN_APP_ID}.png)
  endforeach()
  add_custom_command(OUTPUT ${pngs}
    COMMAND render_icon ${icon} ${out}/icons ${TESSARIN_APP_ID} ${sizes}
    DEPENDS render_icon ${icon}
    COMMENT "Icon in the hicolor sizes")
  add_custom_target(icons ALL DEPENDS ${pngs})
  install(DIRECTORY ${out}/icons/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor
    COMPONENT desktop)
endif()

# --- Debian packages ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessarin Developers")
set(CPACK_PACKAGE_CONTACT "Tessarin Developers <dev@tessarin.org>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL headless)
if(TESSARIN_UI)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tessarin.org/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tessarin)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME tessarin-headless)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "Modbus data logger with charts
Tessarin is a data logger for Modbus slave devices: a Modbus master that
speaks Modbus RTU and Modbus ASCII over serial lines (RS-232 and RS-485
adapters) and over TCP to serial-to-Ethernet gateways, and Modbus TCP to
devices on the network. Every channel is polled continuously; each sample
is shown, charted and written to numbered data log files.

This package holds the desktop program and the chart viewer, which shows
data logs and chart files and exports them to pictures and data files.")
set(CPACK_DEBIAN_HEADLESS_DESCRIPTION "Modbus data logger without a screen
Tessarin is a data logger for Modbus slave devices: a Modbus master that
speaks Modbus RTU and Modbus ASCII over serial lines (RS-232 and RS-485
adapters) and over TCP to serial-to-Ethernet gateways, and Modbus TCP to
devices on the network.

This package holds the headless logger with a systemd service that runs it
unattended as the system user tessarin, and a simulated Modbus slave for
trying it without instruments.")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_EXTRA ${pkg}/debian/postinst ${pkg}/debian/postrm)
include(CPack)
