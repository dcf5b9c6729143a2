# Debian -dev packages the units call.  Add a package here and to
# scripts/install-deps.sh together.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FYAML REQUIRED IMPORTED_TARGET libfyaml)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)

set(TOLVO_DEP_INCLUDES
  ${PCRE2_INCLUDE_DIRS} ${ICU_INCLUDE_DIRS} ${FYAML_INCLUDE_DIRS} ${QPDF_INCLUDE_DIRS} ${CRYPTO_INCLUDE_DIRS}
  ${GUMBO_INCLUDE_DIRS})
set(TOLVO_DEP_LIBS
  PkgConfig::PCRE2 PkgConfig::ICU PkgConfig::FYAML PkgConfig::QPDF PkgConfig::CRYPTO
  PkgConfig::GUMBO)
