#pragma once
// Unique names for files about to be written: a name is free when no file has it and no live
// reservation in this process holds it; a taken name gets a counter ("<stem>-1.<extension>",
// "<stem>-2.<extension>", ...). Thread-safe.

#include <memory>
#include <string>

#include <plat/fs/url.h>

namespace molk_zuzo {

// Holds a name until released (its destruction); the file should exist by then.
class ReservedFileName {
 public:
  static std::shared_ptr<ReservedFileName> reserve(const plat::fs::Url& directory,
                                                   const std::string& stem,
                                                   const std::string& extension);
  ~ReservedFileName();
  ReservedFileName(const ReservedFileName&) = delete;
  ReservedFileName& operator=(const ReservedFileName&) = delete;

  const plat::fs::Url& url() const { return url_; }

  explicit ReservedFileName(plat::fs::Url url) : url_(std::move(url)) {}

 private:
  const plat::fs::Url url_;
};

}  // namespace molk_zuzo
