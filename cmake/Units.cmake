# Every folder under src/ that holds .cpp files is one static library,
# tolvo_<folder path with "/" as "_">.  The folder src/python is the module.
# The libraries reference each other freely, so they are linked as one group.

set(TOLVO_UNIT_TARGETS "" CACHE INTERNAL "")

function(tolvo_collect_units root)
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.c)
  set(dirs "")
  foreach(src IN LISTS all_sources)
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  set(targets "")
  foreach(dir IN LISTS dirs)
    file(RELATIVE_PATH rel ${root} ${dir})
    if(rel STREQUAL "python")
      continue()
    endif()
    string(REPLACE "/" "_" tname "tolvo_${rel}")
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    add_library(${tname} STATIC ${srcs})
    target_include_directories(${tname} PUBLIC ${root})
    target_include_directories(${tname} SYSTEM PRIVATE ${TOLVO_DEP_INCLUDES})
    target_compile_definitions(${tname} PRIVATE PCRE2_CODE_UNIT_WIDTH=8)
    list(APPEND targets ${tname})
  endforeach()
  set(TOLVO_UNIT_TARGETS ${targets} CACHE INTERNAL "")
  # The time zone library's headers need the settings it was built with.
  target_link_libraries(tolvo_graph_memgraph_bolt PRIVATE date::date-tz)

  add_library(tolvo_all INTERFACE)
  target_include_directories(tolvo_all INTERFACE ${root})
  target_link_libraries(tolvo_all INTERFACE
    -Wl,--start-group ${targets} -Wl,--end-group ${TOLVO_DEP_LIBS} pthread)

  file(GLOB py_srcs CONFIGURE_DEPENDS ${root}/python/*.cpp)
  add_library(_tolvo MODULE ${py_srcs})
  target_include_directories(_tolvo PRIVATE ${root} ${Python3_INCLUDE_DIRS})
  target_compile_definitions(_tolvo PRIVATE Py_LIMITED_API=0x030B0000)
  target_link_libraries(_tolvo PRIVATE tolvo_all)
  set_target_properties(_tolvo PROPERTIES
    PREFIX "" SUFFIX ".abi3.so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
  # The type stub sits beside the module, so an editor or mypy pointed at
  # the build folder sees the types too.
  add_custom_command(TARGET _tolvo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${root}/python/stub/_tolvo.pyi ${CMAKE_BINARY_DIR}/python/)
endfunction()
