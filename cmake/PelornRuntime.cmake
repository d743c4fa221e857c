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

# Resource packages, made at build time from the reviewable rini sources in
# resources/packages with our own scrambler and the key stream the program
# ships, one per edition and language:
# - packages-pelorn/edition-<code>[-4720K]-<language>.esdb: the package of
#   every edition the program supports, for the operator to pick in "Check
#   for updates" (installing one switches the edition);
# - MainFrame-pelorn/raw/Wendax/: the byte-frame package of edition 1 in each
#   language, installed as a fresh program finds it (the default settings
#   record its version).
# Each edition has a version of its own, so that the installed packages of
# two editions never share a file name.
set(PELORN_PACKAGE_VERSION 2.0.1)
set(PELORN_PACKAGE_SOURCE ${CMAKE_SOURCE_DIR}/resources/packages)
set(PELORN_KEY_STREAM ${PELORN_RUNTIME_SOURCE}/assets-pelorn/audio/music.mp3)
# code | name | source | theme line | version | description files
set(PELORN_EDITIONS
  "1|edition-1|byteframe.rini.in|vask.permission.user|${PELORN_PACKAGE_VERSION}|what"
  "5|edition-5|byteframe.rini.in|vask.permission.lorvi|2.5.1|what"
  "9|edition-9-4720K|terminal-4720k.rini.in|vask.permission.pendri20K|2.9.1|what-4720K"
  "10|edition-10|byteframe.rini.in|vask.permission.ZALK7P|2.10.1|what")
if(TARGET pelorn-scramble)
  set(PELORN_PACKAGE_OUTPUTS "")
  foreach(EDITION_ROW ${PELORN_EDITIONS})
    string(REPLACE "|" ";" EDITION_FIELDS "${EDITION_ROW}")
    list(GET EDITION_FIELDS 0 EDITION_CODE)
    list(GET EDITION_FIELDS 1 EDITION_NAME)
    list(GET EDITION_FIELDS 2 EDITION_SOURCE)
    list(GET EDITION_FIELDS 3 THEME)
    list(GET EDITION_FIELDS 4 VERSION)
    list(GET EDITION_FIELDS 5 EDITION_WHAT)
    foreach(LANGUAGE Chinese English Russian)
      file(READ ${PELORN_PACKAGE_SOURCE}/${EDITION_WHAT}-${LANGUAGE}.txt WHAT)
      string(STRIP "${WHAT}" WHAT)
      set(name ${EDITION_NAME}-${LANGUAGE})
      set(plain ${CMAKE_BINARY_DIR}/packages/${name}.rini)
      configure_file(${PELORN_PACKAGE_SOURCE}/${EDITION_SOURCE} ${plain} @ONLY)
      set(esdb ${PELORN_RUNTIME_DIR}/packages-pelorn/${name}.esdb)
      add_custom_command(OUTPUT ${esdb}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PELORN_RUNTIME_DIR}/packages-pelorn
        COMMAND pelorn-scramble --utf8 ${PELORN_KEY_STREAM} ${plain} ${esdb}
        DEPENDS pelorn-scramble ${plain} ${PELORN_KEY_STREAM} VERBATIM)
      list(APPEND PELORN_PACKAGE_OUTPUTS ${esdb})
      if(EDITION_CODE STREQUAL "1")
        set(installed ${PELORN_RUNTIME_DIR}/MainFrame-pelorn/raw/Wendax/Wendax-PermissionsData-Secret-${LANGUAGE}_${VERSION}.sdb.esdb)
        add_custom_command(OUTPUT ${installed}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${PELORN_RUNTIME_DIR}/MainFrame-pelorn/raw/Wendax
          COMMAND ${CMAKE_COMMAND} -E copy ${esdb} ${installed}
          DEPENDS ${esdb} VERBATIM)
        list(APPEND PELORN_PACKAGE_OUTPUTS ${installed})
      endif()
    endforeach()
  endforeach()
  add_custom_target(pelorn_packages ALL DEPENDS ${PELORN_PACKAGE_OUTPUTS})
  add_dependencies(pelorn_runtime pelorn_packages)
endif()
