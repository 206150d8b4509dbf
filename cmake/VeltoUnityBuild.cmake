# The product's libraries compile their sources in batches, several to one translation unit, so that Qt's and
# the JSON library's headers are parsed and their templates instantiated once per batch rather than per file.
# A file's helpers stay in its anonymous namespace; two files of one library must not give the same name to
# different things there.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
# GCC warns of a class whose member's type lies in an anonymous namespace when the class is defined outside the
# main file, which in a batch is every file: the warning would only ever speak of the batching.
add_compile_options(-Wno-subobject-linkage)

# Xlib's headers define macros (Status, Bool, None) that Qt's headers must come before, so a source of
# `target` that includes them compiles alone instead of in a batch. SOURCES, given relative to the current
# folder, are the sources to check; without them, all of the target's.
function(velto_compile_xlib_sources_alone target)
    if(ARGN)
        set(sources ${ARGN})
        set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    else()
        get_target_property(sources ${target} SOURCES)
        get_target_property(folder ${target} SOURCE_DIR)
    endif()
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.cpp$")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
            file(STRINGS ${path} xlib_includes REGEX "#include <(X11|xcb)/")
            if(xlib_includes)
                set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endif()
    endforeach()
endfunction()
