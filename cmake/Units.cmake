# Every folder under src/ that holds .cpp files is one unit; the folder src/python is the
# module. The units reference each other freely, so their libraries are linked as one group.
# Each folder is one static library, tolvo_<folder path with "/" as "_">; in the batched build
# (TOLVO_UNITY) the folders under one top-level folder are one library, tolvo_<top-level
# folder>, so that one batch may hold the last sources of a folder and the first of the next:
# a folder of two sources then costs no batch of its own, which parsed the headers of its
# neighbours again and compiled again the inline code they share. tolvo_unit_target() names
# the library that holds a folder's code.
#
# The folders that call a C++ library which only some sources need (the PDF
# object reader, the time zone database) are object libraries of their own instead: those of
# one library make the shared object _tolvo_<name>.so beside the module, which
# the module opens the first time a source needs it (formats/pdf/object_reader.h,
# graph/memgraph/bolt/zone_library.h), and which exports only the names in
# cmake/<name>.map and the entry point every such library has (core/loader/plugin.h). The programs (tests, fuzzers) link their code directly.
set(TOLVO_PLUGINS pdf zones)
set(TOLVO_PLUGIN_FOLDERS_pdf formats/pdf/qpdf text/readers/pdf/qpdf)
set(TOLVO_PLUGIN_LIBS_pdf PkgConfig::QPDF)
set(TOLVO_PLUGIN_FOLDERS_zones graph/memgraph/bolt/tz)
set(TOLVO_PLUGIN_LIBS_zones date::date-tz)

set(TOLVO_UNIT_TARGETS "" CACHE INTERNAL "")

# The library that holds the code of the folder src/<folder>, for the sources generated into it.
function(tolvo_unit_target folder out)
  get_property(target GLOBAL PROPERTY TOLVO_UNIT_OF_${folder})
  if(NOT target)
    message(FATAL_ERROR "no unit holds the folder src/${folder}")
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

function(tolvo_unit_settings target root)
  target_include_directories(${target} PUBLIC ${root})
  target_include_directories(${target} SYSTEM PRIVATE ${TOLVO_DEP_INCLUDES})
  target_compile_definitions(${target} PRIVATE PCRE2_CODE_UNIT_WIDTH=8)
  tolvo_speed_up_unit(${target})
endfunction()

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
    set(plugin "")
    foreach(name IN LISTS TOLVO_PLUGINS)
      if(rel IN_LIST TOLVO_PLUGIN_FOLDERS_${name})
        set(plugin ${name})
      endif()
    endforeach()
    if(plugin)
      add_library(${tname} OBJECT ${srcs})
      # The libraries' headers need the settings they were built with.
      target_link_libraries(${tname} PRIVATE ${TOLVO_PLUGIN_LIBS_${plugin}})
      list(APPEND plugin_objects_${plugin} $<TARGET_OBJECTS:${tname}>)
      tolvo_unit_settings(${tname} ${root})
    else()
      if(TOLVO_UNITY)
        string(REGEX REPLACE "/.*" "" top ${rel})
        set(tname tolvo_${top})
      endif()
      if(NOT tname IN_LIST targets)
        list(APPEND targets ${tname})
        set(sources_${tname} "")
      endif()
      list(APPEND sources_${tname} ${srcs})
    endif()
    set_property(GLOBAL PROPERTY TOLVO_UNIT_OF_${rel} ${tname})
  endforeach()
  foreach(tname IN LISTS targets)
    add_library(${tname} STATIC ${sources_${tname}})
    tolvo_unit_settings(${tname} ${root})
  endforeach()
  set(TOLVO_UNIT_TARGETS ${targets} CACHE INTERNAL "")

  # What the module and the libraries beside it link: the units, in one group.
  add_library(tolvo_units INTERFACE)
  target_include_directories(tolvo_units INTERFACE ${root})
  target_link_libraries(tolvo_units INTERFACE
    -Wl,--start-group ${targets} -Wl,--end-group ${TOLVO_DEP_LIBS} pthread)
  # What the programs link: the units and the code of the libraries beside the module.
  add_library(tolvo_all INTERFACE)
  target_link_libraries(tolvo_all INTERFACE tolvo_units)
  set(plugin_targets "")
  foreach(name IN LISTS TOLVO_PLUGINS)
    target_sources(tolvo_all INTERFACE ${plugin_objects_${name}})
    target_link_libraries(tolvo_all INTERFACE ${TOLVO_PLUGIN_LIBS_${name}})
    add_library(_tolvo_${name} MODULE ${plugin_objects_${name}})
    target_link_libraries(_tolvo_${name} PRIVATE tolvo_units ${TOLVO_PLUGIN_LIBS_${name}})
    # It maps only what it uses.
    set(map ${CMAKE_SOURCE_DIR}/cmake/${name}.map)
    # The entry point the module opens it by (core/loader/plugin.h) is linked in by name.
    target_link_options(_tolvo_${name} PRIVATE -Wl,--version-script=${map} -Wl,--as-needed
                        -Wl,--undefined=tolvo_plugin_attach)
    set_target_properties(_tolvo_${name} PROPERTIES
      PREFIX "" LINK_DEPENDS ${map} LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
    list(APPEND plugin_targets _tolvo_${name})
  endforeach()

  # The binding layer is compiled once: the module adds its definition (module.cpp) and, under
  # a sanitizer, its own allocation operators (sanitized_new.cpp); the binding tests embed an
  # interpreter and link the same objects, and keep the runtime's operators as every program does.
  file(GLOB py_srcs CONFIGURE_DEPENDS ${root}/python/*.cpp)
  set(module_only ${root}/python/module.cpp ${root}/python/sanitized_new.cpp)
  list(REMOVE_ITEM py_srcs ${module_only})
  add_library(tolvo_python_layer OBJECT ${py_srcs})
  add_library(_tolvo MODULE ${module_only} $<TARGET_OBJECTS:tolvo_python_layer>)
  foreach(target IN ITEMS tolvo_python_layer _tolvo)
    target_include_directories(${target} PRIVATE ${root} ${Python3_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE Py_LIMITED_API=0x030B0000)
    tolvo_speed_up_unit(${target})
  endforeach()
  target_link_libraries(_tolvo PRIVATE tolvo_units)
  # The module finds the libraries beside itself through its run path.
  add_dependencies(_tolvo ${plugin_targets})
  set_target_properties(_tolvo PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_options(_tolvo PRIVATE -Wl,--enable-new-dtags)
  target_link_options(_tolvo PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.map)
  set_property(TARGET _tolvo APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/module.map)
  set_target_properties(_tolvo PROPERTIES
    PREFIX "" SUFFIX ".abi3.so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
  # The type stub sits beside the module, so an editor or mypy pointed at
  # the build folder sees the types too.
  add_custom_command(TARGET _tolvo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${root}/python/stub/_tolvo.pyi ${CMAKE_BINARY_DIR}/python/)
endfunction()
