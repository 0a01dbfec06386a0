# The Debian package and the .tar.gz of the same tree: the plug-in in the folders hosts
# search, the Standalone and the renderer with their manual pages, the renderer's bash
# completion, the Standalone's desktop entry and icon. `cpack` in the build tree makes
# both from what the build made; scripts/package.sh does it all.

include(GNUInstallDirs)

# Installing (and so cpack) takes what is built; scripts/package.sh builds only what the
# package holds, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(morvane_package_name morvane-analog-console)
set(morvane_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(morvane_package_files_dir "${CMAKE_BINARY_DIR}/package-files")
set(morvane_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${morvane_package_name}")
set(morvane_vst3_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:MorvaneAnalogConsole_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(morvane_lv2_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:MorvaneAnalogConsole_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE morvane_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Dated by the last commit, so that a rebuild gives the same bytes.
execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                OUTPUT_VARIABLE MORVANE_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT MORVANE_RELEASE_EPOCH)
    string(TIMESTAMP MORVANE_RELEASE_EPOCH "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d @${MORVANE_RELEASE_EPOCH}
                OUTPUT_VARIABLE MORVANE_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The renderer's manual page is its --help, so the two cannot drift apart.
find_program(MORVANE_HELP2MAN help2man REQUIRED)
add_custom_command(
    OUTPUT "${morvane_package_files_dir}/morvane-render.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${MORVANE_RELEASE_EPOCH} "${MORVANE_HELP2MAN}" --no-info --version-string=${PROJECT_VERSION}
            "--name=render audio files through the Morvane Analog Console plug-in"
            --output=morvane-render.1 $<TARGET_FILE:morvane-render>
    COMMAND gzip -9nf morvane-render.1
    DEPENDS morvane-render
    WORKING_DIRECTORY "${morvane_package_files_dir}"
    VERBATIM)

add_custom_command(
    OUTPUT "${morvane_package_files_dir}/${morvane_package_name}.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${morvane_packaging_dir}/${morvane_package_name}.1" .
    COMMAND gzip -9nf ${morvane_package_name}.1
    DEPENDS "${morvane_packaging_dir}/${morvane_package_name}.1"
    WORKING_DIRECTORY "${morvane_package_files_dir}"
    VERBATIM)

add_custom_command(
    OUTPUT "${morvane_package_files_dir}/morvane-render"
    COMMAND morvane-bash-completion "${morvane_package_files_dir}/morvane-render"
    DEPENDS morvane-bash-completion
    VERBATIM)

configure_file("${morvane_packaging_dir}/changelog.in" "${morvane_package_files_dir}/changelog" @ONLY)
add_custom_command(
    OUTPUT "${morvane_package_files_dir}/changelog.gz"
    COMMAND gzip -9nkf changelog
    DEPENDS "${morvane_package_files_dir}/changelog"
    WORKING_DIRECTORY "${morvane_package_files_dir}"
    VERBATIM)

add_custom_target(morvane_package_files ALL
    DEPENDS "${morvane_package_files_dir}/morvane-render.1.gz" "${morvane_package_files_dir}/${morvane_package_name}.1.gz"
            "${morvane_package_files_dir}/morvane-render" "${morvane_package_files_dir}/changelog.gz")

# /usr/lib, not the multiarch folder: hosts search /usr/lib/vst3 and /usr/lib/lv2.
install(DIRECTORY "${morvane_vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${morvane_lv2_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS $<TARGET_FILE:MorvaneAnalogConsole_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME ${morvane_package_name})
install(TARGETS morvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where VST3 hosts look for shared presets.
install(DIRECTORY "${MORVANE_FACTORY_PRESETS_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Tessivo/Morvane Analog Console"
        FILES_MATCHING PATTERN "*.vstpreset")
install(FILES "${morvane_package_files_dir}/morvane-render.1.gz" "${morvane_package_files_dir}/${morvane_package_name}.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${morvane_package_files_dir}/morvane-render" DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES "${morvane_packaging_dir}/${morvane_package_name}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${morvane_packaging_dir}/${morvane_package_name}.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES "${morvane_packaging_dir}/copyright" "${morvane_package_files_dir}/changelog.gz" DESTINATION ${morvane_doc_dir})

# Stripped as Debian strips binaries, without the compiler's notes.
install(CODE "set(morvane_strip \"${CMAKE_STRIP}\")")
install(CODE [[
    file(GLOB_RECURSE morvane_binaries "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/*.so")
    foreach(binary IN LISTS morvane_binaries ITEMS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/morvane-analog-console"
                                                   "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/morvane-render")
        execute_process(COMMAND "${morvane_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note
                                "${binary}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]])

set(CPACK_PACKAGE_NAME ${morvane_package_name})
set(CPACK_PACKAGE_VENDOR "Tessivo")
set(CPACK_PACKAGE_CONTACT "Tessivo <support@tessivo.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analog console channel effect (VST3, LV2, Standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "Morvane Analog Console gives a track the colour of one channel pair of an
emulated 72-channel analog console: level trim, high-pass, high shelf, five
console types with their own peaking bands and saturation, drive, noise,
oversampling and dry/wet mix. This package holds the VST3 and LV2 plug-ins,
the Standalone program and morvane-render, which renders audio files through
the plug-in.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_PACKAGE_FILE_NAME ${morvane_package_name}_${PROJECT_VERSION}_${morvane_architecture})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessivo.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
