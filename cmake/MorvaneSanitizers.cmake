# A sanitizer build: -DMORVANE_SANITIZE="address;undefined" or "thread".
# The flags apply to everything built in that tree, JUCE's modules included, so
# that instrumented and plain code never mix.
set(MORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with (address, undefined, thread)")

if(MORVANE_SANITIZE)
    list(JOIN MORVANE_SANITIZE "," _morvane_sanitizers)
    set(_morvane_flags "-fsanitize=${_morvane_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all")
    string(APPEND CMAKE_C_FLAGS " ${_morvane_flags}")
    string(APPEND CMAKE_CXX_FLAGS " ${_morvane_flags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=${_morvane_sanitizers}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=${_morvane_sanitizers}")
endif()

# A clang tree can also build the libFuzzer targets: -DMORVANE_FUZZ=ON. The plug-in's
# code then carries the coverage feedback the fuzzer steers by; the other programs of
# the tree link it as usual, since the sanitizer runtime answers the coverage calls.
option(MORVANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(MORVANE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MORVANE_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
