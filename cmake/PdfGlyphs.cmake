# The PDF text reader's glyph list, simple-font encodings and standard-font metrics are
# generated at build time from Debian's python3-fonttools (fontTools.agl, fontTools.cffLib,
# fontTools.encodings) and the AFM files of fonts-urw-base35 by scripts/gen_pdf_glyphs.py, into the build folder, and compiled into
# the library of src/text/readers/pdf/glyphs.  Nothing is downloaded and nothing generated is committed.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import fontTools.agl, fontTools.encodings.StandardEncoding, fontTools.cffLib; print(fontTools.agl.__file__)"
  OUTPUT_VARIABLE _pdf_glyphs_agl OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _pdf_glyphs_found ERROR_QUIET)
if(NOT _pdf_glyphs_found EQUAL 0)
  message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import fontTools: install python3-fonttools (scripts/install-deps.sh)")
endif()

# The URW fonts metric-compatible with the 14 standard fonts.
set(_pdf_glyphs_urw NimbusMonoPS-Regular NimbusMonoPS-Bold NimbusMonoPS-Italic NimbusMonoPS-BoldItalic
    NimbusSans-Regular NimbusSans-Bold NimbusSans-Italic NimbusSans-BoldItalic
    NimbusRoman-Regular NimbusRoman-Bold NimbusRoman-Italic NimbusRoman-BoldItalic
    StandardSymbolsPS D050000L)
find_path(TOLVO_URW_AFM_DIR StandardSymbolsPS.afm PATHS /usr/share/fonts/type1/urw-base35 NO_DEFAULT_PATH)
set(_pdf_glyphs_afm)
foreach(_font IN LISTS _pdf_glyphs_urw)
  if(NOT TOLVO_URW_AFM_DIR OR NOT EXISTS ${TOLVO_URW_AFM_DIR}/${_font}.afm)
    message(FATAL_ERROR "the metrics ${_font}.afm are missing: install fonts-urw-base35 (scripts/install-deps.sh)")
  endif()
  list(APPEND _pdf_glyphs_afm ${TOLVO_URW_AFM_DIR}/${_font}.afm)
endforeach()

set(_pdf_glyphs_out ${CMAKE_BINARY_DIR}/pdf_glyphs)
add_custom_command(
  OUTPUT ${_pdf_glyphs_out}/glyph_data.cpp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/gen_pdf_glyphs.py ${_pdf_glyphs_out} ${TOLVO_URW_AFM_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen_pdf_glyphs.py ${_pdf_glyphs_agl} ${_pdf_glyphs_afm}
  COMMENT "Generating the PDF glyph list, encodings and standard-font metrics"
  VERBATIM)
tolvo_unit_target(text/readers/pdf/glyphs _unit)
target_sources(${_unit} PRIVATE ${_pdf_glyphs_out}/glyph_data.cpp)
