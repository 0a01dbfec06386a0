# Release trees build hardened, as Debian builds its own packages: fortified libc calls
# (which need the optimiser, so not in a Debug tree), full RELRO and immediate binding.
# Sanitizer and fuzzer trees bring their own instrumentation and stay as they are.
if(NOT MORVANE_SANITIZE AND NOT MORVANE_FUZZ)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
