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
# - TOLVO_UNITY: each library (the folders under one top-level folder,
#   cmake/Units.cmake) compiles its sources in batches of up to TOLVO_UNITY_BATCH
#   (tolvo_pack_batches), each folder's test program its tests in one batch, so
#   what they share is compiled once per batch. Names in anonymous namespaces must then differ
#   between the sources of one folder.
option(TOLVO_PCH "Precompile the standard headers the sources share" ON)
option(TOLVO_UNITY "Compile the sources in batches" ON)
set(TOLVO_UNITY_BATCH 64 CACHE STRING "Sources per batch of a library")
# Says at configure time why each batch of a library ends where it does: a batch cut short by a
# name costs a batch of its own, which parses the shared headers and compiles their inline code
# again.
option(TOLVO_UNITY_EXPLAIN "Report why each batch of a library ends" OFF)

# GCC collects its own garbage once its heap passes a floor (128 MiB at most by default), and
# again each time the heap has doubled over what was live. A batch grows a heap of one to two
# gigabytes, so it collected all along: a twentieth of its compile time, and the compiles took
# a tenth longer for it. A floor of 512 MiB leaves most compiles one collection or none; the
# code they write is the same, and a batch's peak memory grows by a fifth at most (the
# largest, a test batch, from 1.8 to 1.9 GiB).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:--param=ggc-min-heapsize=524288>)
endif()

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

# Sources of a batched test program that must stay objects of their own: those given, and each
# whose using-directive outside a function would reach the sources after it in the batch.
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
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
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
    if(alone)
      set_source_files_properties(${alone} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    tolvo_pack_batches(${target})
  endif()
endfunction()

# The names a file defines or declares outside any function: each line that starts a
# declaration at the left margin, as every source here is laid out, gives the name before its
# "(", "=", "[", "{" or ";", or the name of its struct, class, enum, alias or namespace. Names of members
# defined outside their class ("Type::name(") are left out: two classes may share those. Each
# name is given as <namespace>.<name>, the namespace of the last "namespace x::y {" line before
# it with "::" as "." and without the leading "tolvo": names of two namespaces never clash.
# Those between "namespace {" and its "}  // namespace" go to <anonymous> too, and of those the
# functions and variables to <callable>. The namespaces the file opens go to <spaces> instead, in
# the same form: every source of a library opens its namespace, so only a namespace and a name
# that is not one clash.
function(tolvo_defined_names file out anonymous callable spaces)
  # Brackets and semicolons would change how the lines split into a list: "[" and ";" end a
  # name just as "{" and "=" do.
  file(READ ${file} text)
  string(REGEX REPLACE "[[;]" "=" text "${text}")
  string(REPLACE "]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX "^([A-Za-z_]|}  // namespace$)")
  set(names "")
  set(hidden "")
  set(calls "")
  set(opened "")
  set(space "")
  set(inside OFF)
  foreach(line IN LISTS lines)
    set(name "")
    set(call OFF)
    if(line MATCHES "^namespace +([A-Za-z0-9_:]+) *{")
      string(REGEX REPLACE "^tolvo(::)?" "" space ${CMAKE_MATCH_1})
      string(REPLACE "::" "." space "${space}")
      # The namespace's own name is one of its parent's: "a.b" is b of a, ".a" a of tolvo.
      if(space MATCHES "\\.")
        list(APPEND opened ${space})
      elseif(space)
        list(APPEND opened .${space})
      endif()
    elseif(line MATCHES "^namespace +([A-Za-z_][A-Za-z0-9_]*) *=")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^namespace *{")
      set(inside ON)
    elseif(line MATCHES "^}")
      set(inside OFF)
    elseif(line MATCHES "^(namespace|return|using namespace|extern \"|template *<[^>]*> *$)")
    # A type's definition or declaration: "struct sigaction saved;" declares the variable.
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +(alignas\\([^)]*\\)+ +)?([A-Za-z_][A-Za-z0-9_]*)( +final)? *([{:=]|$)")
      set(name ${CMAKE_MATCH_3})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[^=(]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *[(={]")
      if(NOT CMAKE_MATCH_1 STREQUAL "operator")
        set(name ${CMAKE_MATCH_1})
        set(call ON)
      endif()
    endif()
    if(name)
      list(APPEND names ${space}.${name})
      if(inside)
        list(APPEND hidden ${space}.${name})
        if(call)
          list(APPEND calls ${space}.${name})
        endif()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES hidden)
  list(REMOVE_DUPLICATES calls)
  list(REMOVE_DUPLICATES opened)
  set(${out} ${names} PARENT_SCOPE)
  set(${anonymous} ${hidden} PARENT_SCOPE)
  set(${callable} ${calls} PARENT_SCOPE)
  set(${spaces} ${opened} PARENT_SCOPE)
endfunction()

# The names the project's headers declare, read once.
function(tolvo_header_names out)
  get_property(known GLOBAL PROPERTY TOLVO_HEADER_NAMES SET)
  if(NOT known)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
    set(all "")
    foreach(header IN LISTS headers)
      tolvo_defined_names(${header} names hidden calls spaces)
      list(APPEND all ${names} ${spaces})
    endforeach()
    list(REMOVE_DUPLICATES all)
    set_property(GLOBAL PROPERTY TOLVO_HEADER_NAMES ${all})
  endif()
  get_property(all GLOBAL PROPERTY TOLVO_HEADER_NAMES)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# A library's sources are compiled in batches of up to TOLVO_UNITY_BATCH, taken in the order of
# their paths, so that a batch may run from one folder into the next. Sources of one folder
# keep the names of their anonymous namespaces apart; sources of two folders need not, so a
# batch ends before a source that defines a name a source of another folder in it defines (a
# clash, or an overload that a later source's calls could take silently), a name another source
# in it opens as a namespace or a namespace another defines as a name, or a function or
# variable one of its folder defines where either holds it in its anonymous namespace (two
# sources of a folder of more than a batch may not have met before). A source whose
# anonymous namespace holds a name a project header declares in the same namespace shares a
# batch only with sources of its folder: another may include that header, whose own use of the
# name, or its callers', would then find the source's, or the source's own uses the header's.
# A using-directive outside a function reaches every source after it in its batch: the sources
# that have one come after all the others (the target's sources are listed in that order, which
# is the order a batch includes them in), and after one of them a batch takes only sources of its
# folder that have the same directives.
function(tolvo_pack_batches target)
  tolvo_header_names(declared)
  foreach(name IN LISTS declared)
    set(declared_${name} ON)
  endforeach()
  get_target_property(listed ${target} SOURCES)
  set(sources "")
  set(others "")
  set(keys "")
  foreach(source IN LISTS listed)
    if(NOT source MATCHES "\\.(cpp|c)$" OR NOT EXISTS ${source})
      list(APPEND others ${source})
      continue()
    endif()
    file(STRINGS ${source} directives REGEX "^using namespace ")
    if(directives)
      get_filename_component(folder ${source} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder} ${directives}" key)
      if(NOT DEFINED directed_${key})
        list(APPEND keys ${key})
      endif()
      list(APPEND directed_${key} ${source})
      set(key_of_source_${source} ${key})
      set(key_of_${key} "${directives}")
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  foreach(key IN LISTS keys)
    list(APPEND sources ${directed_${key}})
  endforeach()
  if(keys)
    set_property(TARGET ${target} PROPERTY SOURCES ${sources} ${others})
  endif()
  set(batch_key "")
  set(batch 0)
  set(count 0)
  set(closed "")  # the folder the batch is closed to others for
  set(only "")  # the folder of all the batch's sources, if they are of one
  # The names the batch's sources define; held_<name> is the folder of the first, hiding_<name>
  # is set if one holds it as a function or variable of its anonymous namespace; opened_<name>
  # is set if one opens it as a namespace.
  set(held "")
  set(opened "")
  foreach(source IN LISTS sources)
    get_source_file_property(alone ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    get_filename_component(folder ${source} DIRECTORY)
    set(key "${key_of_source_${source}}")
    tolvo_defined_names(${source} names hidden calls spaces)
    set(shadows "")
    foreach(name IN LISTS hidden)
      if(declared_${name})
        list(APPEND shadows ${name})
      endif()
    endforeach()
    set(clash "")
    if(closed AND NOT closed STREQUAL folder)
      set(clash "${closer} holds ${closing}, which a header declares")
    elseif(shadows AND count GREATER 0 AND NOT only STREQUAL folder)
      set(clash "it holds ${shadows}, which a header declares")
    endif()
    foreach(name IN LISTS names)
      if(opened_${name})
        set(clash "${name} is a namespace there")
        break()
      endif()
      if(DEFINED held_${name})
        if(NOT held_${name} STREQUAL folder OR hiding_${name} OR name IN_LIST calls)
          file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${held_${name}})
          set(clash "${name} is defined in ${shown} too")
          break()
        endif()
      endif()
    endforeach()
    foreach(name IN LISTS spaces)
      if(DEFINED held_${name})
        set(clash "the namespace ${name} is a name there")
      endif()
    endforeach()
    if(count GREATER 0 AND batch_key AND NOT key STREQUAL batch_key)
      set(clash "its using-directives (${key_of_${key}}) differ from the batch's")
    endif()
    if(count EQUAL TOLVO_UNITY_BATCH)
      set(clash "the batch is full")
    endif()
    if(clash)
      if(TOLVO_UNITY_EXPLAIN)
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
        message(STATUS "batch ${target}_${batch} ends before ${shown}: ${clash}")
      endif()
      math(EXPR batch "${batch} + 1")
      set(count 0)
      set(closed "")
      set(only "")
      foreach(name IN LISTS held)
        unset(held_${name})
        unset(hiding_${name})
      endforeach()
      foreach(name IN LISTS opened)
        unset(opened_${name})
      endforeach()
      set(held "")
      set(opened "")
    endif()
    if(count EQUAL 0 OR key)
      set(batch_key "${key}")
    endif()
    if(count EQUAL 0)
      set(only ${folder})
    elseif(NOT only STREQUAL folder)
      set(only "")
    endif()
    math(EXPR count "${count} + 1")
    foreach(name IN LISTS names)
      if(NOT DEFINED held_${name})
        set(held_${name} ${folder})
        list(APPEND held ${name})
      endif()
    endforeach()
    foreach(name IN LISTS calls)
      set(hiding_${name} ON)
    endforeach()
    foreach(name IN LISTS spaces)
      if(NOT opened_${name})
        set(opened_${name} ON)
        list(APPEND opened ${name})
      endif()
    endforeach()
    if(shadows)
      set(closed ${folder})
      set(closing ${shadows})
      file(RELATIVE_PATH closer ${CMAKE_SOURCE_DIR} ${source})
    endif()
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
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
