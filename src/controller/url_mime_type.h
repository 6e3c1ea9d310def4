#pragma once
// The MIME type of a file URL, read by the controller after the upright export. Any thread.

#include <string>

#include <plat/fs/url.h>

namespace molk_zuzo {

// The preferred MIME type for the URL's path extension; "application/octet-stream" when there
// is none.
std::string mime_type_of(const plat::fs::Url& url);

}  // namespace molk_zuzo
