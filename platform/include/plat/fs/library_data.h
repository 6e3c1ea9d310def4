#pragma once
// Where the library's own data lives: its resource bundle and the face models. Both sit in
// share/molk_zuzo beside the library's code: an installation puts the library in <prefix>/lib and
// the data in <prefix>/share/molk_zuzo; the build tree links <build>/share/molk_zuzo to the
// sources' resources and the fetched models, so programs built there find them the same way.
// Nothing is compiled in: the data moves with the library.
//
// Thread-safe; the place is looked up once per process. Writes no console lines.

#include <string>

namespace plat::fs::library_data {

// The nearest directory holding share/molk_zuzo, going up from the directory of the file that
// holds the library's code (the shared library, or the program it was linked into), with
// share/molk_zuzo appended. When there is none, the place an installation would have used,
// <code directory>/../share/molk_zuzo, so that lookups under it simply find nothing.
const std::string& directory();

// <directory>/resources: the library's resource bundle.
std::string resources_directory();
// <directory>/models: the face detector models.
std::string models_directory();

}  // namespace plat::fs::library_data
