# The controllers' tests drive them without a widget: Qt Core and the layers below.
if(TARGET test_control)
    target_link_libraries(test_control PRIVATE rx47control)
endif()
