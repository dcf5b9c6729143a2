#include "python/module_items.h"

#include "python/binding.h"

namespace tolvo::py {

namespace {
constexpr const char* kVersion = "0.38.0";
}

bool add_module_items(PyObject* module) {
    if (PyModule_AddStringConstant(module, "__version__", kVersion) < 0) return false;
    return true;
}

}  // namespace tolvo::py
