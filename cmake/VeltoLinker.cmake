# Debug builds link with mold where it is installed (scripts/setup installs it): their test programs and
# desktop library carry Qt's and our own debug information, which the default linker takes many times longer
# to write. The optimised builds that are installed and packaged keep the system's linker.
find_program(VELTO_MOLD NAMES ld.mold mold)
if(VELTO_MOLD)
    add_link_options($<$<CONFIG:Debug>:-fuse-ld=mold>)
endif()
