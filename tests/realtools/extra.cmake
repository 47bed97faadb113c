# The real-tools tests run the built rx47-cli and reuse the cli tests' mosquitto broker. They are
# labelled `realtools` (their folder's name): the release-tests stage leaves them to their own
# stage, scripts/stages.d/30-realtools.sh, which installs nothing itself and needs the tools of
# scripts/deps.d/realtools.list.
if(TARGET test_realtools AND TARGET rx47-cli)
    target_sources(test_realtools PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cli/MqttBroker.cpp)
    target_include_directories(test_realtools PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../cli)
    target_compile_definitions(test_realtools PRIVATE
        RX47_CLI_PATH="$<TARGET_FILE:rx47-cli>"
        RX47_REALTOOLS_DIR="${CMAKE_CURRENT_LIST_DIR}")
    add_dependencies(test_realtools rx47-cli)
endif()
