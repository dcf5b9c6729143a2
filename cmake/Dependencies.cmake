# Debian -dev packages the units call.  Add a package here and to
# scripts/install-deps.sh together.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FYAML REQUIRED IMPORTED_TARGET libfyaml)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
# libstemmer-dev ships no pkg-config file.
find_path(STEMMER_INCLUDE_DIR libstemmer.h REQUIRED)
find_library(STEMMER_LIBRARY stemmer REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)  # the shared HTTP agent
find_package(nlohmann_json 3.10 REQUIRED)  # header-only: collation tailorings, served adapters

set(TOLVO_DEP_INCLUDES
  ${PCRE2_INCLUDE_DIRS} ${ICU_INCLUDE_DIRS} ${FYAML_INCLUDE_DIRS} ${QPDF_INCLUDE_DIRS} ${CRYPTO_INCLUDE_DIRS}
  ${STEMMER_INCLUDE_DIR} ${GUMBO_INCLUDE_DIRS} ${CURL_INCLUDE_DIRS})
set(TOLVO_DEP_LIBS
  PkgConfig::PCRE2 PkgConfig::ICU PkgConfig::FYAML PkgConfig::QPDF PkgConfig::CRYPTO
  PkgConfig::GUMBO PkgConfig::CURL ${STEMMER_LIBRARY} nlohmann_json::nlohmann_json)
