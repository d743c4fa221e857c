# Collects the .cpp files below the given folders (relative to the source
# root) into OUT. New files join their target without editing CMake.
function(pelorn_sources OUT)
  set(all "")
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${OUT} ${all} PARENT_SCOPE)
endfunction()
