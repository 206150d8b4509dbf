# Tests of the X11 pasteboard, synthetic keys and focused application on a private display. Included from
# tests/CMakeLists.txt.
find_package(X11 REQUIRED)
velto_add_test(platform_text_tests X11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/linux/user_keys.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/x11_text_services_test.cpp
    LIBRARIES velto_platform_text velto_desktop_text Qt6::Widgets X11::X11 X11::Xtst)
