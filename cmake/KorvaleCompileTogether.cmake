# korvale_compile_together(TARGET PARTS)
# Compiles a target's C++ files as PARTS files that each include a share of them
# (a unity build): each file spends most of its compile time on the headers and
# templates it shares with the others. Files marked SKIP_UNITY_BUILD_INCLUSION
# (own options, JUCE's module files) still compile alone. CMake's own
# UNITY_BUILD includes the files by absolute paths; these name them relative to
# the build folder, so that the same sources built in another clone (the
# throwaway user's set-up) are found in the compiler cache.
function(korvale_compile_together target parts)
    get_target_property(sources ${target} SOURCES)
    set(together "")

    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()

        get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
        if(NOT alone)
            list(APPEND together "${source}")
        endif()
    endforeach()

    list(LENGTH together count)
    if(count EQUAL 0)
        return()
    endif()

    math(EXPR per_part "(${count} + ${parts} - 1) / ${parts}")
    set(index 0)

    foreach(source IN LISTS together)
        math(EXPR part "${index} / ${per_part}")
        get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${absolute}")
        string(APPEND part_${part} "#include \"${relative}\"\n")
        math(EXPR index "${index} + 1")
    endforeach()

    math(EXPR last "(${count} - 1) / ${per_part}")
    # The combined files take the place of their parts in this target only: another
    # target of the folder may still compile a part on its own.
    list(REMOVE_ITEM sources ${together})

    foreach(part RANGE ${last})
        # Written only when its list changes, so a new configure rebuilds nothing.
        set(combined "${CMAKE_CURRENT_BINARY_DIR}/${target}_${part}.cpp")
        file(CONFIGURE OUTPUT "${combined}" CONTENT "${part_${part}}" @ONLY)
        list(APPEND sources "${combined}")
    endforeach()

    set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endfunction()
