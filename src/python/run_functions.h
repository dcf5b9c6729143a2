// The module functions `run` and `run_file`: one query over a text or a
// file, its result as rendered text lines.
#pragma once

#include <Python.h>

namespace tolvo::py {

extern PyMethodDef run_def;
extern PyMethodDef run_file_def;

}  // namespace tolvo::py
