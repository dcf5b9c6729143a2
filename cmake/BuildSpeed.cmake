# Most of a unit's compile time went to the standard library: every source
# parsed some three hundred of its headers again, and compiled again the same
# inline and template functions its neighbours compiled. Two remedies, each
# one option (both on by default; turn them off to check a source's own
# includes, or to rebuild one file alone after an edit):
#
# - TOLVO_PCH: the standard headers nearly every source includes are
#   precompiled once per kind of target (one header for the libraries and the
#   module, one with GoogleTest for the test programs) and reused by all of
#   them. Only standard headers go in, so no source sees a project header it
#   does not include itself.
# - TOLVO_UNITY: each folder's library compiles its sources in batches of
#   TOLVO_UNITY_BATCH, each folder's test program its tests in one batch, so
#   what they share is compiled once per batch. Names in anonymous namespaces must then differ
#   between the sources of one folder.
option(TOLVO_PCH "Precompile the standard headers the sources share" ON)
option(TOLVO_UNITY "Compile each folder's sources in batches" ON)
set(TOLVO_UNITY_BATCH 16 CACHE STRING "Sources per batch of a folder's library")

set(TOLVO_PCH_HEADERS
  <algorithm> <array> <charconv> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <expected>
  <functional> <limits> <map> <memory> <optional> <set> <span> <string> <string_view>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)

# A PCH is only valid for compiles with the same code generation flags, so each owner below
# is the kind of target that reuses it: position-independent code for the libraries and the
# module, position-independent executables for the programs. The owners define no macro: a
# user may add its own, but clang refuses a PCH with a definition the user lacks.
if(TOLVO_PCH)
  set(_pch_dir ${CMAKE_BINARY_DIR}/pch)
  file(WRITE ${_pch_dir}/empty.cpp.new "// Holds the precompiled headers; compiles to nothing.\n")
  file(COPY_FILE ${_pch_dir}/empty.cpp.new ${_pch_dir}/empty.cpp ONLY_IF_DIFFERENT)
  file(WRITE ${_pch_dir}/main.cpp.new "int main() { return 0; }\n")
  file(COPY_FILE ${_pch_dir}/main.cpp.new ${_pch_dir}/main.cpp ONLY_IF_DIFFERENT)

  add_library(tolvo_pch OBJECT ${_pch_dir}/empty.cpp)
  target_precompile_headers(tolvo_pch PRIVATE ${TOLVO_PCH_HEADERS})
endif()

# GCC 12 warns falsely of std::string copies and moves once they are inlined into larger
# functions (a memcpy out of or into the bounds of a string's own buffer). A batch inlines
# more, and the precompiled header changes what is inlined too; each rewrite of a source only
# moves the warning. The plain build (-DTOLVO_UNITY=OFF -DTOLVO_PCH=OFF) still checks these,
# and AddressSanitizer checks the bounds as the tests run.
function(tolvo_without_false_bounds_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# Sources of a batched target that must stay objects of their own: those given, and each whose
# using-directive outside a function would reach the sources after it in the batch.
function(tolvo_keep_out_of_batches target)
  set(alone ${ARGN})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND EXISTS ${source})
      file(STRINGS ${source} directives REGEX "^using namespace ")
      if(directives)
        list(APPEND alone ${source})
      endif()
    endif()
  endforeach()
  if(alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The libraries under src/ and the module.
function(tolvo_speed_up_unit target)
  if(TOLVO_PCH OR TOLVO_UNITY)
    tolvo_without_false_bounds_warnings(${target})
  endif()
  if(TOLVO_PCH)
    target_precompile_headers(${target} REUSE_FROM tolvo_pch)
  endif()
  if(TOLVO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVO_UNITY_BATCH})
    # GCC takes every source of a batch for a header, and so warns of each class of a source
    # whose member has a type of its anonymous namespace; that holds only of real headers.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # A *_functions.cpp defines a library's functions to open that library on first use
    # (core/loader/lazy_library.h). A program that links the library itself, or a library
    # beside the module that holds the real functions, must not get those definitions just
    # because it needs a neighbour's code: each stays an object of its own, which the linker
    # takes only for a call nothing else answers.
    get_target_property(sources ${target} SOURCES)
    set(alone ${sources})
    list(FILTER alone INCLUDE REGEX "_functions\\.cpp$")
    tolvo_keep_out_of_batches(${target} ${alone})
  endif()
endfunction()

# A test program's own code is compiled at -Og in the optimised builds: its cost is parsing and
# compiling GoogleTest's macros, not running them, and the code under test keeps the flags of
# its library. -Og compiles them about a fifth faster than -O1; at -O0 the tests ran twice as
# long. A debug build keeps its -O0.
set(TOLVO_TEST_OPT $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)

# The GoogleTest programs (after find_package(GTest)), one per folder of tests: each folder's
# tests are one batch, so the project headers they share are parsed once, and two tests of a
# program that define the same name (a helper, a case type, a test) fail to compile instead of
# breaking the one-definition rule unseen. Names must then differ between the tests of a folder,
# in anonymous namespaces too.
function(tolvo_speed_up_test target)
  target_compile_options(${target} PRIVATE ${TOLVO_TEST_OPT})
  if(TOLVO_PCH OR TOLVO_UNITY)
    tolvo_without_false_bounds_warnings(${target})
  endif()
  if(TOLVO_PCH)
    if(NOT TARGET tolvo_test_pch)
      add_executable(tolvo_test_pch ${CMAKE_BINARY_DIR}/pch/main.cpp)
      target_link_libraries(tolvo_test_pch PRIVATE GTest::gtest)
      target_compile_options(tolvo_test_pch PRIVATE ${TOLVO_TEST_OPT})
      target_precompile_headers(tolvo_test_pch PRIVATE ${TOLVO_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} REUSE_FROM tolvo_test_pch)
  endif()
  if(TOLVO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    tolvo_keep_out_of_batches(${target})
  endif()
endfunction()
