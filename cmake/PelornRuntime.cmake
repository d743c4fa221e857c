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
