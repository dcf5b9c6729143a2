// Python string literals read as the interpreter reads them, and docstrings
// cleaned as the language's own documentation tools clean them.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// The value of a string literal written with its prefix and quotes: line ends
// read as LF, escapes replaced unless the literal is raw; an escape that
// stands for nothing stays as written, and a lone surrogate is U+FFFD. A
// prefix other than "r" changes nothing: the text of a bytes literal or of an
// f-string is read as a plain string's, replacement fields as written.
std::u32string python_string_value(std::string_view literal);

// Tabs expanded to every eighth column, the first line's leading white space
// and the other lines' common indentation removed, and empty lines at both
// ends dropped.
std::string clean_python_doc(std::u32string_view doc);

}  // namespace tolvo
