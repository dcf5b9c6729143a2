// The object reader reports every failure as an exception; the entry points of its library run
// their reading through here, so that none leaves it and the failure becomes the message.
#pragma once

#include <cxxabi.h>

#include <exception>
#include <new>
#include <expected>
#include <string>

namespace tolvo::pdf {

template <class Read>
bool guarded_read(Read&& read, std::string* error) {
    try {
        std::expected<void, std::string> done = read();
        if (done) return true;
        *error = std::move(done.error());
    } catch (const std::bad_alloc&) {
        // Running out of memory is the caller's MemoryError, not a fault of the file.
        throw;
    } catch (const std::exception& failure) {
        *error = std::string("not a PDF: ") + failure.what();
    } catch (const abi::__forced_unwind&) {
        // The thread is being ended (the interrupt watch asks the interpreter): it unwinds on.
        throw;
    } catch (...) {
        *error = "not a PDF: the object reader failed";
    }
    return false;
}

}  // namespace tolvo::pdf
