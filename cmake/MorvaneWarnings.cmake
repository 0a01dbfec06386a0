# Warnings for our own targets (JUCE's sources keep their own settings).
function(morvane_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
endfunction()
