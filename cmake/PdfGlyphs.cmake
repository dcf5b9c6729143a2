# The PDF text reader's glyph list and simple-font encodings are generated at build time
# from Debian's python3-fonttools (fontTools.agl, fontTools.encodings) by
# scripts/gen_pdf_glyphs.py, into the build folder, and compiled into
# tolvo_text_readers_pdf_glyphs.  Nothing is downloaded and nothing generated is committed.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import fontTools.agl, fontTools.encodings.StandardEncoding; print(fontTools.agl.__file__)"
  OUTPUT_VARIABLE _pdf_glyphs_agl OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _pdf_glyphs_found ERROR_QUIET)
if(NOT _pdf_glyphs_found EQUAL 0)
  message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import fontTools: install python3-fonttools (scripts/install-deps.sh)")
endif()

set(_pdf_glyphs_out ${CMAKE_BINARY_DIR}/pdf_glyphs)
add_custom_command(
  OUTPUT ${_pdf_glyphs_out}/glyph_data.cpp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/gen_pdf_glyphs.py ${_pdf_glyphs_out}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen_pdf_glyphs.py ${_pdf_glyphs_agl}
  COMMENT "Generating the PDF glyph list and encodings"
  VERBATIM)
target_sources(tolvo_text_readers_pdf_glyphs PRIVATE ${_pdf_glyphs_out}/glyph_data.cpp)
