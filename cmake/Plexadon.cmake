# The sentence-bond library's built-in CLDR lists are generated at build time from Debian's
# unicode-cldr-core by scripts/gen_cldr_bonds.py, into the build folder, and embedded into
# the library of src/libs/plexadon.  Nothing is downloaded and nothing generated is committed.
set(_plexadon_tags de en es fr it pt ru)
set(_plexadon_inputs ${TOLVO_CLDR_DIR}/common/dtd/ldml.dtd)
foreach(tag IN LISTS _plexadon_tags)
  list(APPEND _plexadon_inputs ${TOLVO_CLDR_DIR}/common/segments/${tag}.xml)
endforeach()
foreach(f IN LISTS _plexadon_inputs)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "${f} is missing: install unicode-cldr-core (scripts/install-deps.sh)")
  endif()
endforeach()

set(_plexadon_out ${CMAKE_BINARY_DIR}/plexadon)
set(_plexadon_lists "")
foreach(tag IN LISTS _plexadon_tags)
  list(APPEND _plexadon_lists ${_plexadon_out}/${tag}.nodix)
endforeach()
add_custom_command(
  OUTPUT ${_plexadon_out}/embedded.cpp
  BYPRODUCTS ${_plexadon_lists}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/gen_cldr_bonds.py ${_plexadon_out}
          --cldr ${TOLVO_CLDR_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen_cldr_bonds.py ${_plexadon_inputs}
  COMMENT "Generating the built-in sentence-bond lists"
  VERBATIM)
tolvo_unit_target(libs/plexadon _unit)
target_sources(${_unit} PRIVATE ${_plexadon_out}/embedded.cpp)
