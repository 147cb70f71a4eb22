# The one build of JUCE's modules that every program of a build folder links.

# korvale_add_juce_library(TARGET MODULES...)
# A JUCE module hands its sources to every target that links it, so each program
# would compile a copy of its own. The modules given here are compiled once, in
# TARGET, and no longer hand out their sources: every target that links them
# links TARGET too. They must be modules that read none of a target's own
# settings (the plug-in's JucePlugin_* values, the test host's hosting), which
# leaves juce_audio_processors, juce_audio_devices and juce_audio_utils out.
function(korvale_add_juce_library target)
    add_library(${target} STATIC)

    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
        target_link_libraries(${target} PUBLIC juce::${module})
    endforeach()

    # Everything that compiles a JUCE module, here or in a program, does so with these.
    target_compile_definitions(${target} PUBLIC
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0)
    # JUCE links the system's PNG and JPEG libraries into each program that compiles
    # juce_graphics: here, that is this library.
    target_link_libraries(${target}
        PUBLIC
            PkgConfig::KORVALE_CODECS
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PRIVATE
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)

    # Linked into the plug-in, whose symbols stay its own in a host's process.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
