/*
 * Stores a label's text and display settings as plain fields. Every getter and setter first checks
 * that it runs on the main thread, and none of them marks the view for layout. The constructor
 * turns user interaction off, so hit_test skips the label and a tap over it goes to the view
 * beneath.
 */
#include <plat/ui/label.h>

#include "ui/main_thread.h"

namespace plat::ui {

std::shared_ptr<Label> Label::make(const geo::Rect& frame) { return std::make_shared<Label>(frame); }

Label::Label(const geo::Rect& frame) : View(frame) { set_user_interaction_enabled(false); }

const std::string& Label::text() const {
  detail::require_main("Label::text");
  return text_;
}

// The text is taken by value and moved in, so a caller passing a temporary string causes no copy.
void Label::set_text(std::string text) {
  detail::require_main("Label::set_text");
  text_ = std::move(text);
}

TextAlignment Label::text_alignment() const {
  detail::require_main("Label::text_alignment");
  return alignment_;
}

void Label::set_text_alignment(TextAlignment alignment) {
  detail::require_main("Label::set_text_alignment");
  alignment_ = alignment;
}

gfx::Color Label::text_color() const {
  detail::require_main("Label::text_color");
  return text_color_;
}

void Label::set_text_color(gfx::Color color) {
  detail::require_main("Label::set_text_color");
  text_color_ = color;
}

int Label::number_of_lines() const {
  detail::require_main("Label::number_of_lines");
  return number_of_lines_;
}

// The line count is stored as given; no range is enforced here.
void Label::set_number_of_lines(int lines) {
  detail::require_main("Label::set_number_of_lines");
  number_of_lines_ = lines;
}

bool Label::adjusts_font_size_to_fit_width() const {
  detail::require_main("Label::adjusts_font_size_to_fit_width");
  return adjusts_font_size_;
}

void Label::set_adjusts_font_size_to_fit_width(bool adjusts) {
  detail::require_main("Label::set_adjusts_font_size_to_fit_width");
  adjusts_font_size_ = adjusts;
}

}  // namespace plat::ui
