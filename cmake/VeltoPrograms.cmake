include(GNUInstallDirs)

# Adds one of the product's executables. It is built at the top of the build folder, next to the resource
# folders (the README's first command runs it there), and `cmake --install` puts it into bin/, or with
# HELPER into libexec/velto/ for a program that only other programs start. Either way it finds the resource
# folders in share/velto relative to its own real path (base/program_data.h).
#   velto_add_program(name [HELPER] SOURCES file... LIBRARIES target...)
function(velto_add_program name)
    cmake_parse_arguments(ARG "HELPER" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} velto_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    if(ARG_HELPER)
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velto)
    else()
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endfunction()
