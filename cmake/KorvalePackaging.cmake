# Installation into the system folders and the Debian package made from it
# (`cpack -G DEB` in the build folder): the VST3 and LV2 bundles, the
# standalone program with its menu entry and icon.

set(artefacts "${CMAKE_BINARY_DIR}/KorvaleZizozeVizuzu_artefacts/$<CONFIG>")

install(DIRECTORY "${artefacts}/VST3/Korvale ZizozeVizuzu.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${artefacts}/LV2/Korvale ZizozeVizuzu.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:KorvaleZizozeVizuzu_Standalone>" DESTINATION bin RENAME korvale-zizozevizuzu)
install(FILES resources/korvale-zizozevizuzu.desktop DESTINATION share/applications)
install(FILES resources/korvale-zizozevizuzu.svg DESTINATION share/icons/hicolor/scalable/apps)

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

This package holds the VST3 and LV2 plug-ins and a standalone program that
plays through ALSA or JACK.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvale <info@korvale.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvale.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standalone program loads libjack when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

include(CPack)
