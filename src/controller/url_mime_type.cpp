/*
 * Forwards a file URL to the platform MIME type lookup unchanged.
 */
#include "controller/url_mime_type.h"

#include <plat/fs/mime_type.h>

namespace molk_zuzo {

std::string mime_type_of(const plat::fs::Url& url) { return plat::fs::mime_type(url); }

}  // namespace molk_zuzo
