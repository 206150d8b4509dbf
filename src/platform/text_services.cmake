# The pasteboard, synthetic keys and the focused application on an X11 desktop. Features include only the
# interface headers (pasteboard.h, key_synthesizer.h, focused_application.h); the program links these
# implementations. Included from src/CMakeLists.txt.
find_package(X11 REQUIRED)
add_library(velto_platform_text STATIC
    ${CMAKE_CURRENT_LIST_DIR}/linux/application_ids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/qt_pasteboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_focused_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_key_synthesizer.cpp
)
target_include_directories(velto_platform_text PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velto_platform_text PUBLIC Qt6::Gui PRIVATE X11::X11 X11::Xtst velto_warnings)
