# The serve tests share the cli tests' helpers (frames, in-process runs, the mosquitto broker).
if(TARGET test_serve)
    target_sources(test_serve PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cli/CliTestSupport.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/../cli/MqttBroker.cpp)
    target_include_directories(test_serve PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cli)
    target_compile_definitions(test_serve PRIVATE RX47_CLI_PATH="$<TARGET_FILE:rx47-cli>")
endif()
