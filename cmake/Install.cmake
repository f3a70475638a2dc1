# Installation and the Debian package: the programs, their manual pages, the desktop entry, the
# icon in the sizes a desktop looks for, the AppStream metadata, the Wireshark dissector and the
# package's own documents. Included last, so that every program target already exists: a program
# that this build does not make (no GUI, or not written yet) is simply left out.
include(GNUInstallDirs)

set(NEM_PACKAGE_NAME nem-controller-test)
set(NEM_PACKAGE_MAINTAINER "NEM Controller Test authors <maintainers@nem-controller-test.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(nem_dist ${PROJECT_SOURCE_DIR}/dist)
set(nem_generated ${CMAKE_BINARY_DIR}/dist)
set(nem_docdir ${CMAKE_INSTALL_DATADIR}/doc/${NEM_PACKAGE_NAME})

set(nem_programs)
foreach(program IN ITEMS varnel nem-sim nem-monitor)
    if(TARGET ${program})
        list(APPEND nem_programs ${program})
    endif()
endforeach()
install(TARGETS ${nem_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Everything generated below is built with the programs, so a package never lacks it.
set(nem_generated_files)

# Manual pages from each program's own --help, with a hand-written description and examples, so
# that they cannot drift from the options. The version comes from the project, like the
# programs' own. varnel answers --help without a display; the platform is set all the same.
find_program(NEM_HELP2MAN help2man)
find_program(NEM_GZIP gzip)
if(NEM_HELP2MAN AND NEM_GZIP)
    foreach(program IN LISTS nem_programs)
        set(page ${nem_generated}/man/${program}.1)
        set(description ${PROJECT_SOURCE_DIR}/docs/man/${program}.h2m)
        set(include_description)
        if(EXISTS ${description})
            set(include_description --include=${description})
        endif()
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${nem_generated}/man
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${NEM_HELP2MAN} --no-info
                    ${include_description} --version-string=${PROJECT_VERSION}
                    --output=${page} $<TARGET_FILE:${program}>
            COMMAND ${NEM_GZIP} -9nf ${page}
            DEPENDS ${program} ${description}
            COMMENT "Manual page of ${program}"
            VERBATIM)
        list(APPEND nem_generated_files ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
else()
    message(STATUS "help2man or gzip missing: no manual pages")
endif()

if(TARGET varnel AND UNIX AND NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/app/varnel.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # The metadata names the programs this build installs.
    set(NEM_PROVIDED_BINARIES)
    foreach(program IN LISTS nem_programs)
        string(APPEND NEM_PROVIDED_BINARIES "    <binary>${program}</binary>\n")
    endforeach()
    configure_file(${nem_dist}/org.ostrand.varnel.metainfo.xml.in
                   ${nem_generated}/org.ostrand.varnel.metainfo.xml @ONLY)
    install(FILES ${nem_generated}/org.ostrand.varnel.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The icon in the hicolor sizes desktops ask for, scaled from the 256 px drawing. Debian's
    # own name for ImageMagick's convert comes first.
    set(icon ${PROJECT_SOURCE_DIR}/app/icons/varnel.png)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
    find_program(NEM_CONVERT NAMES convert-im6.q16 convert)
    if(NEM_CONVERT)
        foreach(side IN ITEMS 16 22 24 32 48 64 128) # pixels
            set(scaled ${nem_generated}/icons/${side}x${side}/varnel.png)
            add_custom_command(
                OUTPUT ${scaled}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${nem_generated}/icons/${side}x${side}
                # No timestamps or other metadata: the same drawing gives the same file.
                COMMAND ${NEM_CONVERT} ${icon} -resize ${side}x${side} -strip
                        -define png:exclude-chunks=date,time ${scaled}
                DEPENDS ${icon}
                COMMENT "Icon ${side}x${side}"
                VERBATIM)
            list(APPEND nem_generated_files ${scaled})
            install(FILES ${scaled}
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps)
        endforeach()
    else()
        message(STATUS "ImageMagick missing: the icon is installed in 256x256 only")
    endif()
endif()

# Debian's Wireshark loads Lua dissectors from its system plugin folder, in the multiarch
# library folder. GNUInstallDirs names that folder only for a /usr prefix, and the package is
# laid out for /usr whatever this tree's own prefix (see CPACK_PACKAGING_INSTALL_PREFIX).
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/wireshark/nem.lua)
    set(nem_libdir ${CMAKE_INSTALL_LIBDIR})
    if(CMAKE_LIBRARY_ARCHITECTURE)
        set(nem_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/nem.lua
            DESTINATION ${nem_libdir}/wireshark/plugins)
endif()

# The package's copyright and changelog, compressed as Debian keeps changelogs. The changelog's
# newest entry must name the version being built.
file(STRINGS ${nem_dist}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${NEM_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "dist/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                        "add one for it")
endif()
if(NEM_GZIP)
    add_custom_command(
        OUTPUT ${nem_generated}/changelog.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${nem_generated}
        COMMAND ${NEM_GZIP} -9n -c ${nem_dist}/changelog > ${nem_generated}/changelog.gz
        DEPENDS ${nem_dist}/changelog
        COMMENT "Package changelog")
    list(APPEND nem_generated_files ${nem_generated}/changelog.gz)
    install(FILES ${nem_generated}/changelog.gz DESTINATION ${nem_docdir})
endif()
install(FILES ${nem_dist}/copyright DESTINATION ${nem_docdir})
# The protocol reference that --help and the manual pages point server authors to.
install(FILES ${PROJECT_SOURCE_DIR}/docs/protocol.md DESTINATION ${nem_docdir})

add_custom_target(nem_install_data ALL DEPENDS ${nem_generated_files})

# The desktop entry and the metadata as a desktop's tools read them.
if(NEM_BUILD_TESTS AND TARGET varnel)
    find_program(NEM_DESKTOP_FILE_VALIDATE desktop-file-validate)
    find_program(NEM_APPSTREAMCLI appstreamcli)
    if(NEM_DESKTOP_FILE_VALIDATE)
        add_test(NAME install.desktop_entry_validates
                 COMMAND ${NEM_DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/app/varnel.desktop)
        # Hints are not failures to the tool itself; here they are.
        set_tests_properties(install.desktop_entry_validates PROPERTIES FAIL_REGULAR_EXPRESSION
                                                                        "error|warning|hint")
    endif()
    if(NEM_APPSTREAMCLI)
        add_test(NAME install.metainfo_validates
                 COMMAND ${NEM_APPSTREAMCLI} validate --no-net --pedantic
                         ${nem_generated}/org.ostrand.varnel.metainfo.xml)
    endif()
endif()

# The Debian package: cmake --build <release tree> --target package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NEM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ostrand)
set(CPACK_PACKAGE_CONTACT ${NEM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test client and simulator for NEM controller servers")
# Lines as Debian shows them: wrapped before 80 columns, an empty line between paragraphs.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "NEM is a UDP protocol over which a server publishes the state of up to four\n"
    "game-controller slots: buttons, sticks, pressures, touchpad contacts,\n"
    "accelerometer and gyroscope.\n"
    "\n"
    "varnel is a desktop client for people who develop and debug NEM servers.\n"
    "For each slot it shows a live text report, a 3D preview of the controller\n"
    "turned by its estimated orientation, and the touchpad contacts.\n"
    "\n"
    "nem-sim is a NEM server simulator with four configurable controller slots,\n"
    "for trying a client out without a controller.")
if(TARGET nem-monitor)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "test client, checker and simulator for NEM controller servers")
    string(APPEND CPACK_PACKAGE_DESCRIPTION "\n\n"
        "nem-monitor follows a server's slots from a terminal and checks a server\n"
        "against the protocol, with text, JSON and JUnit reports.")
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/wireshark/nem.lua)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "\n\n"
        "A Wireshark dissector decodes NEM traffic in captures.")
endif()
# Under /usr from any configure, not only the package preset's: lintian refuses /usr/local.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NEM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
