# The collation library's data is generated at build time from Debian's Unicode packages
# (unicode-cldr-core, unicode-data) by scripts/gen_sertalo_data.py, into the build folder,
# and embedded into the library of src/libs/sertalo.  Nothing is downloaded and nothing generated is
# committed; two builds over the same packages give the same bytes.
set(TOLVO_CLDR_DIR /usr/share/unicode/cldr CACHE PATH "CLDR data (Debian unicode-cldr-core)")
set(TOLVO_UCD_DIR /usr/share/unicode CACHE PATH "Unicode Character Database (Debian unicode-data)")

set(_sertalo_inputs
  ${TOLVO_CLDR_DIR}/common/uca/FractionalUCA.txt
  ${TOLVO_UCD_DIR}/CaseFolding.txt
  ${TOLVO_UCD_DIR}/PropertyValueAliases.txt)
foreach(f IN LISTS _sertalo_inputs)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "${f} is missing: install unicode-cldr-core and unicode-data (scripts/install-deps.sh)")
  endif()
endforeach()
file(GLOB _sertalo_xml CONFIGURE_DEPENDS ${TOLVO_CLDR_DIR}/common/collation/*.xml)

set(_sertalo_out ${CMAKE_BINARY_DIR}/sertalo)
add_custom_command(
  OUTPUT ${_sertalo_out}/embedded.cpp
  BYPRODUCTS ${_sertalo_out}/base.bin ${_sertalo_out}/fold.bin
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/gen_sertalo_data.py ${_sertalo_out}
          --cldr ${TOLVO_CLDR_DIR} --ucd ${TOLVO_UCD_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen_sertalo_data.py ${_sertalo_inputs} ${_sertalo_xml}
  COMMENT "Generating the collation tables and tailorings"
  VERBATIM)
tolvo_unit_target(libs/sertalo _unit)
target_sources(${_unit} PRIVATE ${_sertalo_out}/embedded.cpp)
