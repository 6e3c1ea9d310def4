#pragma once
// Preferred MIME type of a file URL's path extension, from a built-in table (case-insensitive).
// "application/octet-stream" for no extension or an unknown one. Thread-safe.

#include <string>

#include <plat/fs/url.h>

namespace plat::fs {

std::string mime_type(const Url& url);

}  // namespace plat::fs
