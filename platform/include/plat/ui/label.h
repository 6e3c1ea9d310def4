#pragma once
// A view holding a line of text and how it would be shown (alignment, colour, number of lines,
// shrinking to fit the width). Stored only: nothing is laid out or drawn. Taps pass through it by
// default (user interaction off). Threads: main only, as every view.

#include <memory>
#include <string>

#include <plat/gfx/color.h>
#include <plat/ui/view.h>

namespace plat::ui {

enum class TextAlignment { left, center, right };

class Label : public View {
 public:
  static std::shared_ptr<Label> make(const geo::Rect& frame = {});

  explicit Label(const geo::Rect& frame = {});

  const std::string& text() const;
  void set_text(std::string text);
  TextAlignment text_alignment() const;
  void set_text_alignment(TextAlignment alignment);
  gfx::Color text_color() const;
  void set_text_color(gfx::Color color);
  // 0: any number of lines.
  int number_of_lines() const;
  void set_number_of_lines(int lines);
  bool adjusts_font_size_to_fit_width() const;
  void set_adjusts_font_size_to_fit_width(bool adjusts);

 private:
  std::string text_;
  TextAlignment alignment_ = TextAlignment::left;
  gfx::Color text_color_ = gfx::Color::black();
  int number_of_lines_ = 1;
  bool adjusts_font_size_ = false;
};

}  // namespace plat::ui
