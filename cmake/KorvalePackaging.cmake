# Installation into the system folders and the Debian package made from it
# (`cpack -G DEB` in the build folder): the VST3 and LV2 bundles, the
# standalone program with its menu entry and icon, the command-line renderer,
# and the two programs' manual pages (compressed, as Debian keeps them).

set(artefacts "${CMAKE_BINARY_DIR}/KorvaleZizozeVizuzu_artefacts/$<CONFIG>")

install(DIRECTORY "${artefacts}/VST3/Korvale ZizozeVizuzu.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${artefacts}/LV2/Korvale ZizozeVizuzu.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:KorvaleZizozeVizuzu_Standalone>" DESTINATION bin RENAME korvale-zizozevizuzu)
install(FILES resources/korvale-zizozevizuzu.desktop DESTINATION share/applications)
install(FILES resources/korvale-zizozevizuzu.svg DESTINATION share/icons/hicolor/scalable/apps)
install(PROGRAMS "$<TARGET_FILE:korvale-zizozevizuzu-render>" DESTINATION bin)

set(manual_pages korvale-zizozevizuzu.1 korvale-zizozevizuzu-render.1)
set(compressed_pages)
foreach(page ${manual_pages})
    set(compressed "${CMAKE_BINARY_DIR}/man/${page}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/docs/man/${page}" > "${compressed}"
        DEPENDS "${PROJECT_SOURCE_DIR}/docs/man/${page}"
        VERBATIM)
    list(APPEND compressed_pages "${compressed}")
endforeach()
add_custom_target(KorvaleManualPages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvale-zizozevizuzu)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Korvale")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sample instrument: plays dropped audio files across the keyboard")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvale ZizozeVizuzu plays the audio files you drop on its window. The files
are spread over the keyboard, and every note plays a sample voice with random
detuning, level, start position and pan, velocity mappings, a note
probability and an envelope with three curve shapes.

This package holds the VST3 and LV2 plug-ins, a standalone program that
plays through ALSA or JACK, and korvale-zizozevizuzu-render, which plays MIDI
files through the instrument into WAV or FLAC files without a display or an
audio device.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvale <info@korvale.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvale.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standalone program loads libjack when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

include(CPack)
