// The `Document` class: one parsed source held for many queries, bound to
// the thread that made it.
#pragma once

#include <Python.h>

#include <memory>
#include <string>

#include "core/adapter/adapter.h"

namespace tolvo::py {

// Makes the class and adds it to the module; false with an error set.
bool add_document_class(PyObject* module);

// A new Document holding the adapter under the format name, bound to the
// calling thread; nullptr with an error set.
PyObject* create_document(std::unique_ptr<Adapter> adapter, std::string format);

struct DocumentData {
    std::string format;
    std::unique_ptr<Adapter> adapter;
};

// Frees the documents that other threads dropped and that wait for this thread (or for any, once
// their own has ended). Every call into the module runs it first.
void free_documents_handed_back();

// The document a method works on: a TypeError for an object that is no
// Document, the panic exception on a thread other than the creating one.
// nullptr with the error set.
const DocumentData* extract_document(PyObject* self);

}  // namespace tolvo::py
