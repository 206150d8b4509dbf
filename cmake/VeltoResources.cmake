include(GNUInstallDirs)

# Copies a preview kit's resource files into <build>/<folder>, next to the programs, installs them into
# share/velto/<folder>, and makes `kit` depend on the copy through the custom target `copy_target`.
# FILES takes SOURCE=NAME pairs, or plain paths that keep their file name. The kit gets the build and
# source folders as the compile definitions <PREFIX>_BUILD_RESOURCES and <PREFIX>_SOURCE_RESOURCES.
function(velto_add_resource_folder kit)
    cmake_parse_arguments(ARG "" "FOLDER;SOURCE_DIR;COPY_TARGET;DEFINE_PREFIX;MISSING_HINT" "FILES" ${ARGN})
    set(folder ${PROJECT_BINARY_DIR}/${ARG_FOLDER})
    set(outputs "")
    foreach(entry IN LISTS ARG_FILES)
        if(entry MATCHES "^(.*)=(.*)$")
            set(source "${CMAKE_MATCH_1}")
            set(name "${CMAKE_MATCH_2}")
        else()
            set(source "${entry}")
            get_filename_component(name "${entry}" NAME)
        endif()
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "${source} is missing: ${ARG_MISSING_HINT}")
        endif()
        add_custom_command(OUTPUT ${folder}/${name}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${folder}/${name}
            DEPENDS ${source}
            VERBATIM)
        list(APPEND outputs ${folder}/${name})
    endforeach()
    add_custom_target(${ARG_COPY_TARGET} DEPENDS ${outputs})
    add_dependencies(${kit} ${ARG_COPY_TARGET})
    install(FILES ${outputs} DESTINATION ${CMAKE_INSTALL_DATADIR}/velto/${ARG_FOLDER})
    target_compile_definitions(${kit} PRIVATE
        ${ARG_DEFINE_PREFIX}_BUILD_RESOURCES="${folder}"
        ${ARG_DEFINE_PREFIX}_SOURCE_RESOURCES="${ARG_SOURCE_DIR}")
endfunction()
