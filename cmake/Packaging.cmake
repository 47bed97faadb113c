# Installation and the Debian packages (cpack -G DEB), in two parts:
#   rx47-cli  the command, the logging service and the cable's udev rule; Qt Core, Qt Network and
#             libmosquitto only, so it installs on a headless machine;
#   rx47      the window, with its desktop entry and icon; depends on rx47-cli.

set(RX47_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the cable's udev rule is installed (relative to the prefix, or absolute)")
set(RX47_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the logging service's unit is installed (relative to the prefix, or absolute)")

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/udev/70-rx47.rules
        DESTINATION ${RX47_UDEV_RULES_DIR} COMPONENT cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/rx47-logger@.service
        DESTINATION ${RX47_SYSTEMD_UNIT_DIR} COMPONENT cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/logger.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rx47-cli/examples COMPONENT cli)
# The logging service of every cable (rx47-cli serve) and its settings' example.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/rx47.service
        DESTINATION ${RX47_SYSTEMD_UNIT_DIR} COMPONENT cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/rx47.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rx47-cli/examples COMPONENT cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rx47-cli COMPONENT cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/rx47.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
# Shipped as a scalable icon only: every desktop of Debian 12 renders SVG icons.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/icons/rx47.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)

# What Debian expects of every package: the copyright file and the changelog in each package's
# documentation folder, and manual pages for the commands and the service's settings file, all
# compressed as lintian wants them (gzip -9, no time stamp).
set(RX47_DEB_REVISION 1)
set(rx47_packaging_dir ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(rx47_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${rx47_generated_dir})
function(rx47_gzip source target)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${source} failed")
    endif()
endfunction()

# The changelog's newest entry is the version being packaged.
file(STRINGS ${rx47_packaging_dir}/debian/changelog rx47_changelog_top LIMIT_COUNT 1)
if(NOT rx47_changelog_top MATCHES "^rx47 \\(${PROJECT_VERSION}-${RX47_DEB_REVISION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog starts with '${rx47_changelog_top}': add an "
                        "entry for ${PROJECT_VERSION}-${RX47_DEB_REVISION} at its top")
endif()
rx47_gzip(${rx47_packaging_dir}/debian/changelog ${rx47_generated_dir}/changelog.Debian.gz)
foreach(component_package IN ITEMS "cli;rx47-cli" "gui;rx47")
    list(GET component_package 0 component)
    list(GET component_package 1 package)
    install(FILES ${rx47_packaging_dir}/debian/copyright ${rx47_generated_dir}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    install(FILES ${rx47_packaging_dir}/debian/lintian-overrides RENAME ${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endforeach()

foreach(page IN ITEMS "rx47-cli.1;cli" "rx47.conf.5;cli" "rx47.1;gui" "rx47-report.1;gui")
    list(GET page 0 name)
    list(GET page 1 component)
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
    configure_file(${rx47_packaging_dir}/man/${name} ${rx47_generated_dir}/${name} @ONLY)
    rx47_gzip(${rx47_generated_dir}/${name} ${rx47_generated_dir}/${name}.gz)
    install(FILES ${rx47_generated_dir}/${name}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "rx47")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RX47_DEB_REVISION})
set(CPACK_PACKAGE_VENDOR "RX47 developers")
set(CPACK_PACKAGE_CONTACT "RX47 developers <rx47@users.noreply.github.com>")
# A cross build (cmake/aarch64-linux-gnu.cmake) is packaged for its target's Debian architecture.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(RX47_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The Qt 6 runtime libraries, libmosquitto and the C++ runtime, found from the binaries by
# dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME "rx47-cli")
# Description lines stay within 80 characters (Debian's limit).
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "Command-line reader and recorder for the RX47 temperature and humidity logger
rx47-cli reads the RX47 handheld logger on its USB interface cable without a
display: readings as text, CSV, JSON lines or InfluxDB line protocol, recording
under a limit, an interval and a repeat filter, MQTT publishing with Home
Assistant discovery and Prometheus metrics. Its logging service (rx47.service,
rx47-cli serve) logs every cable on the machine; rx47-logger@.service runs one
logger a service. Includes the udev rule that gives the cable to the logged-in
user and to the services' group.")
# libudev is opened at run time (dlopen), which shlibdeps cannot see.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libudev1, adduser")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${rx47_packaging_dir}/postinst ${rx47_packaging_dir}/prerm)

set(CPACK_DEBIAN_GUI_PACKAGE_NAME "rx47")
set(CPACK_COMPONENT_GUI_DESCRIPTION
    "Reader and recorder for the RX47 temperature and humidity logger
A desktop program for the RX47 handheld logger on its USB interface cable: live
readout, recording under a limit, an interval and a repeat filter, a trend
chart, text and XML data files, printing.")
# The window needs Qt's platform plugins (xcb, wayland), which libqt6gui6 does not pull in.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS
    "rx47-cli (= ${PROJECT_VERSION}-${RX47_DEB_REVISION}), qt6-qpa-plugins")
include(CPack)
