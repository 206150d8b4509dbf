# Programs that a fixture runs in the background and guards of the environment; the input-method frameworks
# on a private session bus (fcitx5 with an application's input context, an IBus daemon). For the tests, and for
# the benchmarks, which include this file where the tests are not built.
find_package(Qt6 REQUIRED COMPONENTS Core DBus Test)

add_library(velto_test_programs STATIC ${CMAKE_CURRENT_LIST_DIR}/background_program.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/program_start.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/scoped_env.cpp)
target_include_directories(velto_test_programs PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(velto_test_programs PUBLIC Qt6::Core PRIVATE velto_warnings)

add_library(velto_test_frameworks STATIC ${CMAKE_CURRENT_LIST_DIR}/input_method_frameworks.cpp)
target_link_libraries(velto_test_frameworks PUBLIC velto_test_programs Qt6::DBus Qt6::Test
                                            PRIVATE velto_platform_linux velto_warnings)
