# The embedded standard library of the vemra markup library: the definition
# texts and glossa packs under src/libs/vemra/std/ become raw string literals
# of one generated source in the build folder, in their search order. Editing
# a data file reconfigures, so the program always carries the files as they are.
set(_vemra_std ${CMAKE_SOURCE_DIR}/src/libs/vemra/std)
set(_vemra_definitions ve-djot koine ve-prosa ve-poesia ve-epistole ve-drama ve-aphanes ve-epimerismos
    ve-docbook ve-html ve-markdown ve-org ve-rst ve-tei ve-usfm solmira refmira dexmira)
set(_vemra_glossae ve-aphanes:en ve-aphanes:ru ve-epimerismos:en ve-epimerismos:ru ve-epistole:en ve-epistole:ru)

function(_vemra_literal path out_var)
  file(READ ${path} text)
  string(FIND "${text}" ")VEMRA\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the literal's closing delimiter")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  set(${out_var} "R\"VEMRA(${text})VEMRA\"" PARENT_SCOPE)
endfunction()

set(_vemra_cpp "// Generated from src/libs/vemra/std/ by cmake/Vemra.cmake; do not edit.\n")
string(APPEND _vemra_cpp "#include \"libs/vemra/dialektos/library.h\"\n\nnamespace tolvo::vemra {\nnamespace {\n\n")
string(APPEND _vemra_cpp "constexpr EmbeddedDefinition kDefinitions[] = {\n")
foreach(name IN LISTS _vemra_definitions)
  _vemra_literal(${_vemra_std}/${name}.dia literal)
  string(APPEND _vemra_cpp "    {\"${name}\", ${literal}},\n")
endforeach()
string(APPEND _vemra_cpp "};\n\nconstexpr EmbeddedGlossa kGlossae[] = {\n")
foreach(entry IN LISTS _vemra_glossae)
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 dialektos)
  list(GET pair 1 language)
  _vemra_literal(${_vemra_std}/${dialektos}.${language}.glossa literal)
  string(APPEND _vemra_cpp "    {\"${dialektos}\", \"${language}\", ${literal}},\n")
endforeach()
string(APPEND _vemra_cpp "};\n\n}  // namespace\n\n")
string(APPEND _vemra_cpp "std::span<const EmbeddedDefinition> embedded_definitions() { return kDefinitions; }\n")
string(APPEND _vemra_cpp "std::span<const EmbeddedGlossa> embedded_glossae() { return kGlossae; }\n\n}  // namespace tolvo::vemra\n")
# Written through a copy that only replaces the source when it changed.
file(WRITE ${CMAKE_BINARY_DIR}/vemra/embedded.cpp.new "${_vemra_cpp}")
configure_file(${CMAKE_BINARY_DIR}/vemra/embedded.cpp.new ${CMAKE_BINARY_DIR}/vemra/embedded.cpp COPYONLY)
tolvo_unit_target(libs/vemra/dialektos _unit)
target_sources(${_unit} PRIVATE ${CMAKE_BINARY_DIR}/vemra/embedded.cpp)
