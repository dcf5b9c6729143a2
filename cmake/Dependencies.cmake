# Debian -dev packages the units call.  Add a package here and to
# scripts/install-deps.sh together.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FYAML REQUIRED IMPORTED_TARGET libfyaml)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(SSL REQUIRED IMPORTED_TARGET libssl)  # TLS of the socket clients we write (Bolt, RESP)
find_package(date CONFIG REQUIRED)  # named time zones of Bolt date-times, from the system's database
# libstemmer-dev ships no pkg-config file; only its header is needed.
find_path(STEMMER_INCLUDE_DIR libstemmer.h REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)  # the shared HTTP agent
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark-gfm)
find_package(nlohmann_json 3.10 REQUIRED)  # header-only: collation tailorings, served adapters
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)  # PostgreSQL databases
pkg_check_modules(RDKAFKA REQUIRED IMPORTED_TARGET rdkafka)  # Kafka clusters
# Archives: the zip reader's methods, tar streams, libarchive's tar, 7z and RAR readers, CHM.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_path(BZ2_INCLUDE_DIR bzlib.h REQUIRED)  # libbz2-dev ships no pkg-config file
find_path(CHM_INCLUDE_DIR chm_lib.h REQUIRED)
find_library(CHM_LIBRARY chm REQUIRED)
# DjVu hidden text, bookmarks, metadata. The library alone: its pkg-config
# file also asks -pthread of every compile, which the thread library
# linked below already covers.
pkg_check_modules(DJVULIBRE REQUIRED ddjvuapi)
find_library(DJVULIBRE_LIBRARY djvulibre HINTS ${DJVULIBRE_LIBRARY_DIRS} REQUIRED)

set(TOLVO_DEP_INCLUDES
  ${PCRE2_INCLUDE_DIRS} ${ICU_INCLUDE_DIRS} ${FYAML_INCLUDE_DIRS} ${QPDF_INCLUDE_DIRS} ${CRYPTO_INCLUDE_DIRS} ${SSL_INCLUDE_DIRS}
  ${STEMMER_INCLUDE_DIR} ${GUMBO_INCLUDE_DIRS} ${CMARK_INCLUDE_DIRS} ${SQLITE3_INCLUDE_DIRS} ${CURL_INCLUDE_DIRS} ${LIBPQ_INCLUDE_DIRS} ${RDKAFKA_INCLUDE_DIRS}
  ${ZLIB_INCLUDE_DIRS} ${LZMA_INCLUDE_DIRS} ${ZSTD_INCLUDE_DIRS} ${LIBARCHIVE_INCLUDE_DIRS} ${CHM_INCLUDE_DIR} ${DJVULIBRE_INCLUDE_DIRS})
# Linked from the static archives Debian builds position-independent, so that loading the
# module maps no library of theirs; the module keeps their symbols to itself (cmake/module.map).
foreach(archive pcre2-8 gumbo cmark-gfm-extensions cmark-gfm lzma zstd)
  string(MAKE_C_IDENTIFIER "TOLVO_STATIC_${archive}" var)
  find_library(${var} NAMES lib${archive}.a REQUIRED)
  list(APPEND TOLVO_STATIC_ARCHIVES ${${var}})
endforeach()
set(TOLVO_DEP_LIBS
  ${TOLVO_STATIC_ARCHIVES} nlohmann_json::nlohmann_json
  PkgConfig::ZLIB ${CMAKE_DL_LIBS})
# Opened on first use instead (core/loader/lazy_library.h): only their headers are needed here,
# and the program is linked without them.
#   libcurl, libpq, libarchive, libchm, libdjvulibre, libssl, libcrypto, libldap, liblber, librdkafka,
#   libsqlite3, libstemmer, libfyaml, libbz2, libicuuc
# zlib stays linked: the interpreter itself has loaded it already.
# qpdf and the time zone library, C++ libraries, cannot be called that way (and qpdf's static
# archive is not built position-independent): the code that calls each goes into a shared object
# of its own (cmake/Units.cmake).
