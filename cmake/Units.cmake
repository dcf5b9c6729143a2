# Every folder under src/ that holds .cpp files is one static library,
# tolvo_<folder path with "/" as "_">.  The folder src/python is the module.
# The libraries reference each other freely, so they are linked as one group.
#
# The folders that call the PDF object reader, a C++ library too costly to load
# with the module, are object libraries instead: they make the shared object
# _tolvo_pdf.so beside the module, which the module opens the first time a PDF
# is read (formats/pdf/object_reader.h), while the programs (tests, fuzzers)
# link them directly.
set(TOLVO_PDF_READER_FOLDERS formats/pdf/qpdf text/readers/pdf/qpdf)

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
    if(rel IN_LIST TOLVO_PDF_READER_FOLDERS)
      add_library(${tname} OBJECT ${srcs})
      list(APPEND pdf_reader_objects $<TARGET_OBJECTS:${tname}>)
    else()
      add_library(${tname} STATIC ${srcs})
      list(APPEND targets ${tname})
    endif()
    target_include_directories(${tname} PUBLIC ${root})
    target_include_directories(${tname} SYSTEM PRIVATE ${TOLVO_DEP_INCLUDES})
    target_compile_definitions(${tname} PRIVATE PCRE2_CODE_UNIT_WIDTH=8)
  endforeach()
  set(TOLVO_UNIT_TARGETS ${targets} CACHE INTERNAL "")
  # The time zone library's headers need the settings it was built with.
  target_link_libraries(tolvo_graph_memgraph_bolt PRIVATE date::date-tz)

  # What the module and the PDF reader library link: the units, in one group.
  add_library(tolvo_units INTERFACE)
  target_include_directories(tolvo_units INTERFACE ${root})
  target_link_libraries(tolvo_units INTERFACE
    -Wl,--start-group ${targets} -Wl,--end-group ${TOLVO_DEP_LIBS} pthread)
  # What the programs link: the units and the PDF reading code itself.
  add_library(tolvo_all INTERFACE)
  target_sources(tolvo_all INTERFACE ${pdf_reader_objects})
  target_link_libraries(tolvo_all INTERFACE tolvo_units PkgConfig::QPDF)

  add_library(_tolvo_pdf MODULE ${pdf_reader_objects})
  target_link_libraries(_tolvo_pdf PRIVATE tolvo_units PkgConfig::QPDF)
  # It maps only what it uses.
  target_link_options(_tolvo_pdf PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/pdf_reader.map
                      -Wl,--as-needed)
  set_property(TARGET _tolvo_pdf APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/pdf_reader.map)
  set_target_properties(_tolvo_pdf PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)

  file(GLOB py_srcs CONFIGURE_DEPENDS ${root}/python/*.cpp)
  add_library(_tolvo MODULE ${py_srcs})
  target_include_directories(_tolvo PRIVATE ${root} ${Python3_INCLUDE_DIRS})
  target_compile_definitions(_tolvo PRIVATE Py_LIMITED_API=0x030B0000)
  target_link_libraries(_tolvo PRIVATE tolvo_units)
  # The module finds the PDF reader library beside itself, through its run path.
  add_dependencies(_tolvo _tolvo_pdf)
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
