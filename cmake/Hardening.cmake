# Debian's hardening flags on every build that carries no sanitizer (the sanitizers bring their own
# checks, and fortified string functions hide accesses from AddressSanitizer): stack protector,
# fortified C library calls, a position-independent executable, and relocations read-only after
# start (full RELRO). The packages are built with them and lintian checks they are there.
option(RX47_HARDENING "Build with Debian's hardening flags" ON)
if(RX47_HARDENING AND NOT RX47_SANITIZE)
    add_compile_options(-fstack-protector-strong)
    # The fortified calls need the optimiser: only the optimised build types have them.
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    # Qt compiles everything that uses it as position-independent code already.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
