# The web tests compare downloads with what the program's own convert writes (run in-process with
# the cli tests' helpers, so that no process is forked beside the server's worker thread).
if(TARGET test_web)
    target_sources(test_web PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cli/CliTestSupport.cpp)
    target_include_directories(test_web PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cli)
    target_compile_definitions(test_web PRIVATE RX47_CLI_PATH="$<TARGET_FILE:rx47-cli>")
endif()
