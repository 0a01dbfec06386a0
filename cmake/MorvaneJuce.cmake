# Where JUCE comes from: a user's own JUCE 8 source tree (JUCE_DIR), or the tree
# that scripts/fetch-juce.sh unpacks into third_party/JUCE.
set(JUCE_DIR "" CACHE PATH "A JUCE 8 source tree to build against (default: third_party/JUCE)")

if(JUCE_DIR STREQUAL "")
    set(_morvane_juce_dir "${PROJECT_SOURCE_DIR}/third_party/JUCE")
    if(NOT EXISTS "${_morvane_juce_dir}/CMakeLists.txt")
        message(FATAL_ERROR "JUCE is missing: run scripts/fetch-juce.sh, or pass -DJUCE_DIR=/path/to/JUCE")
    endif()
else()
    set(_morvane_juce_dir "${JUCE_DIR}")
    # Each fix in scripts/juce-patches, a line only the patched file has, and what goes wrong without it.
    function(_morvane_check_juce_patch patch file marker consequence)
        file(STRINGS "${_morvane_juce_dir}/modules/${file}" found REGEX "${marker}" LIMIT_COUNT 1)
        if(NOT found)
            message(WARNING "${JUCE_DIR} lacks scripts/juce-patches/${patch}: without it ${consequence}. "
                "Apply it with: patch -d ${JUCE_DIR} -p1 < scripts/juce-patches/${patch}")
        endif()
    endfunction()
    _morvane_check_juce_patch(vst3-blocks-longer-than-prepared.patch
        juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp "processAudioInPieces"
        "a host that passes more samples than it prepared for overruns the VST3 wrapper's buffers")
    _morvane_check_juce_patch(vst3-untrusted-private-state.patch
        juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp "readBypassFromPrivateData"
        "a crafted saved state crashes the host inside the VST3 wrapper, before the plug-in sees it")
    _morvane_check_juce_patch(vst3-more-host-channels-than-layout.patch
        juce_audio_processors/format_types/juce_VST3Common.h "copiedChannels"
        "a host that passes more channel buffers than its layout has (Ardour's mono tracks) gets silence")
    _morvane_check_juce_patch(lv2-any-host-block-length-and-valid-ttl.patch
        juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp "findPreparedBlockSize"
        "hosts without bounded block lengths cannot load the LV2, and lv2_validate finds errors in its TTL")
    _morvane_check_juce_patch(vst3-no-restart-from-component-state.patch
        juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp "No restart: the host made this call"
        "a host that locks around setComponentState (Ardour 7.3 loading a preset) hangs")
    _morvane_check_juce_patch(lv2-settings-as-control-ports.patch
        juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp "forEachChangedParameterPort"
        "LV2 hosts that read only control ports (lv2file, Audacity) show and set none of the settings")
endif()

add_subdirectory("${_morvane_juce_dir}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)

# Debian's JUCE source package strips the bundled zlib, libpng, libjpeg, FLAC and
# Ogg Vorbis code and expects the system's libraries; an upstream tree carries
# its own and needs none of these.
find_package(PkgConfig REQUIRED)
add_library(morvane_juce_system_libs INTERFACE)
if(EXISTS "${_morvane_juce_dir}/debian")
    pkg_check_modules(MORVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
        zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
    target_link_libraries(morvane_juce_system_libs INTERFACE PkgConfig::MORVANE_SYSTEM_LIBS)
endif()

# Module settings shared by every target that compiles or includes JUCE, so that
# code built against the compiled modules sees the same class layouts.
add_library(morvane_juce_config INTERFACE)
target_compile_definitions(morvane_juce_config INTERFACE
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
target_include_directories(morvane_juce_config INTERFACE "${JUCE_MODULES_DIR}")
target_link_libraries(morvane_juce_config INTERFACE morvane_juce_system_libs)
