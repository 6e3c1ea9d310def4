#pragma once
// A fresh sandbox per test; every file control back to its default afterwards.

#include <gtest/gtest.h>

#include <string>

#include <plat/base/data.h>
#include <plat/fs/sim.h>

namespace plat::fs {

class SandboxTest : public ::testing::Test {
 protected:
  SandboxTest() { sim::set_sandbox(scratch_.path()); }
  ~SandboxTest() override { sim::reset(); }

  const std::string& scratch() const { return scratch_.path(); }
  std::string scratch_path(const std::string& name) const { return scratch_.path() + "/" + name; }

  static base::Data bytes(std::string_view text) { return base::Data(text.data(), text.size()); }

 private:
  sim::ScratchDirectory scratch_;
};

}  // namespace plat::fs
