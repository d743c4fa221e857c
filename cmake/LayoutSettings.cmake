# Copies the default settings file only when the runtime folder has none, so
# the operator's language choice and installed package versions survive a
# rebuild.
if(NOT EXISTS "${DST}")
  get_filename_component(dir "${DST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
