# The tree-sitter runtime from Debian, and the four grammars that
# scripts/fetch-grammars.sh unpacks into deps/tree-sitter/ (generated C,
# not ours: compiled without our warnings).
pkg_check_modules(TREESITTER REQUIRED IMPORTED_TARGET tree-sitter)

set(TOLVO_GRAMMAR_DIR ${CMAKE_SOURCE_DIR}/deps/tree-sitter)
set(grammar_objects "")
foreach(lang c javascript python rust)
  set(dir ${TOLVO_GRAMMAR_DIR}/${lang})
  if(NOT EXISTS ${dir}/parser.c)
    message(FATAL_ERROR "the ${lang} grammar is missing from ${dir}: run scripts/install-deps.sh")
  endif()
  set(srcs ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND srcs ${dir}/scanner.c)
  endif()
  add_library(tolvo_grammar_${lang} OBJECT ${srcs})
  # Each grammar includes its own copy of tree_sitter/parser.h.
  target_include_directories(tolvo_grammar_${lang} BEFORE PRIVATE ${dir})
  target_compile_options(tolvo_grammar_${lang} PRIVATE -w -Wno-error)
  set_target_properties(tolvo_grammar_${lang} PROPERTIES C_STANDARD 11)
  list(APPEND grammar_objects $<TARGET_OBJECTS:tolvo_grammar_${lang}>)
endforeach()
add_library(tolvo_grammars STATIC ${grammar_objects})

list(APPEND TOLVO_DEP_INCLUDES ${TREESITTER_INCLUDE_DIRS})
# The runtime from its static archive, kept inside the module like those of Dependencies.cmake.
find_library(TOLVO_STATIC_tree_sitter NAMES libtree-sitter.a HINTS ${TREESITTER_LIBRARY_DIRS} REQUIRED)
list(APPEND TOLVO_DEP_LIBS tolvo_grammars ${TOLVO_STATIC_tree_sitter})
