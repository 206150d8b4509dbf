# Tests of the /proc process table. Included from tests/CMakeLists.txt.
velto_add_test(proc_process_table_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/linux/proc_process_table_test.cpp
    LIBRARIES velto_platform_proc velto_test_proc)
