# qpdf 11's JSON.hh defaults a virtual destructor of a nested struct that
# holds std::vector<JSON> while JSON is still incomplete. From C++20 on,
# libstdc++ 12 makes that vector's destructor constexpr, and clang defines
# such a destructor where it is declared, so the header fails under clang.
# The clang builds read a copy of the header that defines that destructor
# after the class instead: the same inline function, defined where JSON is
# complete.
set(qpdf_json_header /usr/include/qpdf/JSON.hh)
if(QPDF_INCLUDE_DIRS)
  list(GET QPDF_INCLUDE_DIRS 0 qpdf_include_dir)
  set(qpdf_json_header ${qpdf_include_dir}/qpdf/JSON.hh)
endif()
file(READ ${qpdf_json_header} qpdf_json)
set(qpdf_early_destructor "        virtual ~JSON_array() = default;\n")
string(FIND "${qpdf_json}" "${qpdf_early_destructor}" qpdf_at)
if(qpdf_at GREATER_EQUAL 0)
  string(REPLACE "${qpdf_early_destructor}" "        virtual ~JSON_array();\n" qpdf_json "${qpdf_json}")
  string(REPLACE "#endif // JSON_HH"
         "inline JSON::JSON_array::~JSON_array() = default;\n\n#endif // JSON_HH" qpdf_json "${qpdf_json}")
  set(qpdf_shim_dir ${CMAKE_BINARY_DIR}/qpdf-clang)
  # Rewritten only when it changes, so a reconfigure rebuilds nothing.
  file(MAKE_DIRECTORY ${qpdf_shim_dir}/qpdf)
  file(WRITE ${qpdf_shim_dir}/JSON.hh.new "${qpdf_json}")
  file(COPY_FILE ${qpdf_shim_dir}/JSON.hh.new ${qpdf_shim_dir}/qpdf/JSON.hh ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qpdf_json_header})
  include_directories(BEFORE SYSTEM ${qpdf_shim_dir})
endif()
