// Writing a Unicode scalar value as UTF-8 lives with the other UTF-8 walks in
// the unicode unit; this header keeps the old include path for its users.
#pragma once

#include "unicode/utf8_text.h"
