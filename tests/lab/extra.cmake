# The report tests run the built rx47-cli, which draws its PDF with rx47-report.
if(TARGET test_lab AND TARGET rx47-cli)
    target_compile_definitions(test_lab PRIVATE RX47_CLI_PATH="$<TARGET_FILE:rx47-cli>")
    add_dependencies(test_lab rx47-cli)
endif()
if(TARGET test_lab AND TARGET rx47-report)
    target_compile_definitions(test_lab PRIVATE RX47_REPORT_PATH="$<TARGET_FILE:rx47-report>")
    add_dependencies(test_lab rx47-report)
endif()
