#pragma once
// Free bytes on the file system of the user's Documents directory. Callable from any thread.
//
// Console line: "could not determine user attributes of file system" when the file system
// cannot be asked (the result is then 0).

#include <cstdint>

namespace molk_zuzo {

// 0 without a Documents directory or when the query fails.
uint64_t available_storage_space_in_bytes();

}  // namespace molk_zuzo
