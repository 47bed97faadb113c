# The web tests compare downloads with what the program's own convert writes.
if(TARGET test_web)
    target_compile_definitions(test_web PRIVATE RX47_CLI_PATH="$<TARGET_FILE:rx47-cli>")
    add_dependencies(test_web rx47-cli)
endif()
