# Warnings for our own targets. JUCE's module sources are compiled into the same targets
# but are not ours to fix: only the files a target lists itself stop the build on one.
set(MORVANE_WARNING_FLAGS -Wall -Wextra -Wshadow -Wno-unused-parameter)

function(morvane_set_warnings target)
    target_compile_options(${target} PRIVATE ${MORVANE_WARNING_FLAGS})
    get_target_property(own_sources ${target} SOURCES)
    set_property(SOURCE ${own_sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
endfunction()
