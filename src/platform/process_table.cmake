# Process look-ups (/proc) and the Ghostty queries built on them. Included from src/CMakeLists.txt.
add_library(velto_platform_proc STATIC
    ${CMAKE_CURRENT_LIST_DIR}/linux/proc_process_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/ghostty_scripting_linux.cpp
)
target_include_directories(velto_platform_proc PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velto_platform_proc PUBLIC Qt6::Core PRIVATE velto_warnings)
