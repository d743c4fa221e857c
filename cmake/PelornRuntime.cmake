# Lays out the runtime folder (skins, language files, manifest, key stream,
# packages, default settings) beside the executables from resources/runtime.
# Every file is copied at build time, so an edited resource reaches the
# runtime folder on the next build.
set(PELORN_RUNTIME_SOURCE ${CMAKE_SOURCE_DIR}/resources/runtime)
file(GLOB_RECURSE PELORN_RUNTIME_FILES CONFIGURE_DEPENDS RELATIVE ${PELORN_RUNTIME_SOURCE} ${PELORN_RUNTIME_SOURCE}/*)
list(FILTER PELORN_RUNTIME_FILES EXCLUDE REGEX "(^|/)\\.keep$")
set(PELORN_RUNTIME_OUTPUTS "")
foreach(f ${PELORN_RUNTIME_FILES})
  # The default settings file is laid out only where none exists yet (see
  # scripts/layout-settings.cmake); everything else is refreshed.
  if(f STREQUAL "configs-pelorn/settings.default.rini")
    continue()
  endif()
  add_custom_command(OUTPUT ${PELORN_RUNTIME_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PELORN_RUNTIME_SOURCE}/${f} ${PELORN_RUNTIME_DIR}/${f}
    DEPENDS ${PELORN_RUNTIME_SOURCE}/${f} VERBATIM)
  list(APPEND PELORN_RUNTIME_OUTPUTS ${PELORN_RUNTIME_DIR}/${f})
endforeach()
add_custom_target(pelorn_runtime ALL DEPENDS ${PELORN_RUNTIME_OUTPUTS})
if(EXISTS ${PELORN_RUNTIME_SOURCE}/configs-pelorn/settings.default.rini)
  add_custom_command(TARGET pelorn_runtime POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSRC=${PELORN_RUNTIME_SOURCE}/configs-pelorn/settings.default.rini
            -DDST=${PELORN_RUNTIME_DIR}/configs-pelorn/settings.rini
            -P ${CMAKE_SOURCE_DIR}/cmake/LayoutSettings.cmake VERBATIM)
endif()

# Resource packages of the byte-frame family, one per language, made at build
# time from the reviewable rini source in resources/packages with our own
# scrambler and the key stream the program ships.
set(PELORN_PACKAGE_VERSION 2.0.1)
set(PELORN_PACKAGE_SOURCE ${CMAKE_SOURCE_DIR}/resources/packages)
set(PELORN_KEY_STREAM ${PELORN_RUNTIME_SOURCE}/assets-pelorn/audio/music.mp3)
if(TARGET pelorn-scramble AND EXISTS ${PELORN_PACKAGE_SOURCE}/byteframe.rini.in)
  set(PELORN_PACKAGE_OUTPUTS "")
  foreach(LANGUAGE Chinese English Russian)
    file(READ ${PELORN_PACKAGE_SOURCE}/what-${LANGUAGE}.txt WHAT)
    string(STRIP "${WHAT}" WHAT)
    set(VERSION ${PELORN_PACKAGE_VERSION})
    set(plain ${CMAKE_BINARY_DIR}/packages/byteframe-${LANGUAGE}.rini)
    configure_file(${PELORN_PACKAGE_SOURCE}/byteframe.rini.in ${plain} @ONLY)
    set(esdb ${PELORN_RUNTIME_DIR}/MainFrame-pelorn/raw/Wendax/Wendax-PermissionsData-Secret-${LANGUAGE}_${PELORN_PACKAGE_VERSION}.sdb.esdb)
    add_custom_command(OUTPUT ${esdb}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PELORN_RUNTIME_DIR}/MainFrame-pelorn/raw/Wendax
      COMMAND pelorn-scramble --utf8 ${PELORN_KEY_STREAM} ${plain} ${esdb}
      DEPENDS pelorn-scramble ${plain} ${PELORN_KEY_STREAM} VERBATIM)
    list(APPEND PELORN_PACKAGE_OUTPUTS ${esdb})
  endforeach()
  add_custom_target(pelorn_packages ALL DEPENDS ${PELORN_PACKAGE_OUTPUTS})
  add_dependencies(pelorn_runtime pelorn_packages)
endif()
