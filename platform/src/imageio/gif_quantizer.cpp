#include "imageio/gif_quantizer.h"

#include <algorithm>
#include <array>
#include <bit>

namespace plat::imageio {
namespace {

constexpr uint32_t no_colour = 0xffffffff;

uint32_t rgb_key(const cv::Vec4b& pixel) {
  return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

uint8_t channel_of(uint32_t rgb, int channel) {
  return static_cast<uint8_t>(rgb >> (16 - 8 * channel));
}

// The picture's colours and how many pixels have each: an open-addressing table that grows
// with the number of colours. A colour's first slot is the top bits of its Fibonacci hash, which
// depend on every bit of the colour (the low bits would depend on the low bits of blue and green
// only, and crowd the colours of a picture that varies in red or high green into a few slots).
class Histogram {
 public:
  size_t slot_of(uint32_t rgb) const {
    const size_t mask = slots_.size() - 1;
    size_t slot = (rgb * 2654435761u) >> (32 - std::bit_width(mask));
    while (slots_[slot].rgb != rgb && slots_[slot].rgb != no_colour) slot = (slot + 1) & mask;
    return slot;
  }
  void add(uint32_t rgb) {
    size_t slot = slot_of(rgb);
    if (slots_[slot].rgb == no_colour) {
      if ((colours_ + 1) * 2 > slots_.size()) {
        grow();
        slot = slot_of(rgb);
      }
      slots_[slot].rgb = rgb;
      ++colours_;
    }
    ++slots_[slot].count;
  }
  template <typename F>
  void for_each(F&& visit) {
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      if (slots_[slot].rgb != no_colour) visit(slot, slots_[slot].rgb, slots_[slot].count);
    }
  }
  size_t colours() const { return colours_; }
  // The palette entry of a colour, once the palette is chosen.
  uint8_t& entry(size_t slot) { return slots_[slot].entry; }

 private:
  struct Slot {
    uint32_t rgb = no_colour;
    uint32_t count = 0;
    uint8_t entry = 0;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    std::swap(old, slots_);
    for (const Slot& s : old) {
      if (s.rgb != no_colour) slots_[slot_of(s.rgb)] = s;
    }
  }

  std::vector<Slot> slots_ = std::vector<Slot>(4096);
  size_t colours_ = 0;
};

struct Entry {
  uint32_t rgb;
  uint32_t count;
  size_t slot;
};

// A range of entries and its bounds.
struct Box {
  size_t begin = 0, end = 0;
  uint64_t pixels = 0;
  int longest = 0;  // channel with the widest range
  int range = 0;

  uint64_t priority() const { return pixels * static_cast<uint64_t>(range); }
};

Box make_box(const std::vector<Entry>& entries, size_t begin, size_t end) {
  Box box{begin, end};
  std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.pixels += entries[i].count;
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min<int>(low[c], channel_of(entries[i].rgb, c));
      high[c] = std::max<int>(high[c], channel_of(entries[i].rgb, c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (high[c] - low[c] > box.range) {
      box.range = high[c] - low[c];
      box.longest = c;
    }
  }
  return box;
}

// Cuts the box at the pixel-weighted median of its longest side; both halves hold colours.
std::pair<Box, Box> cut(std::vector<Entry>& entries, const Box& box) {
  std::array<uint64_t, 256> at_value{};
  for (size_t i = box.begin; i < box.end; ++i) {
    at_value[channel_of(entries[i].rgb, box.longest)] += entries[i].count;
  }
  uint64_t below = 0;
  int median = 0;
  while (below + at_value[median] < (box.pixels + 1) / 2) below += at_value[median++];
  const auto first = entries.begin() + static_cast<ptrdiff_t>(box.begin);
  const auto last = entries.begin() + static_cast<ptrdiff_t>(box.end);
  const auto side = [&](int limit) {
    return std::partition(first, last, [&](const Entry& e) {
      return channel_of(e.rgb, box.longest) <= limit;
    });
  };
  auto middle = side(median);
  // The median is the box's largest value: the cut goes just below it instead.
  if (middle == last) middle = side(median - 1);
  const auto split = static_cast<size_t>(middle - entries.begin());
  return {make_box(entries, box.begin, split), make_box(entries, split, box.end)};
}

RgbColour mean_colour(const std::vector<Entry>& entries, const Box& box) {
  std::array<uint64_t, 3> sums{};
  for (size_t i = box.begin; i < box.end; ++i) {
    for (int c = 0; c < 3; ++c) sums[c] += uint64_t{channel_of(entries[i].rgb, c)} * entries[i].count;
  }
  const auto mean = [&](int c) {
    return static_cast<uint8_t>((sums[c] + box.pixels / 2) / box.pixels);
  };
  return {mean(0), mean(1), mean(2)};
}

}  // namespace

QuantizedPicture quantize(const cv::Mat& rgba, const cv::Mat& drawn, int max_colours) {
  Histogram histogram;
  for (int y = 0; y < rgba.rows; ++y) {
    const auto* pixels = rgba.ptr<cv::Vec4b>(y);
    const uint8_t* shown = drawn.ptr<uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      if (shown[x]) histogram.add(rgb_key(pixels[x]));
    }
  }
  std::vector<Entry> entries;
  entries.reserve(histogram.colours());
  histogram.for_each([&](size_t slot, uint32_t rgb, uint32_t count) {
    entries.push_back({rgb, count, slot});
  });

  std::vector<Box> boxes;
  if (!entries.empty()) boxes.push_back(make_box(entries, 0, entries.size()));
  while (static_cast<int>(boxes.size()) < max_colours) {
    const auto widest = std::max_element(
        boxes.begin(), boxes.end(),
        [](const Box& a, const Box& b) { return a.priority() < b.priority(); });
    if (widest == boxes.end() || widest->range == 0) break;
    auto [low, high] = cut(entries, *widest);
    *widest = low;
    boxes.push_back(high);
  }

  QuantizedPicture result;
  result.indices = cv::Mat(rgba.size(), CV_8U, cv::Scalar(0));
  for (size_t b = 0; b < boxes.size(); ++b) {
    result.colours.push_back(mean_colour(entries, boxes[b]));
    for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
      histogram.entry(entries[i].slot) = static_cast<uint8_t>(b);
    }
  }
  for (int y = 0; y < rgba.rows; ++y) {
    const auto* pixels = rgba.ptr<cv::Vec4b>(y);
    const uint8_t* shown = drawn.ptr<uint8_t>(y);
    uint8_t* indices = result.indices.ptr<uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      if (shown[x]) indices[x] = histogram.entry(histogram.slot_of(rgb_key(pixels[x])));
    }
  }
  return result;
}

}  // namespace plat::imageio
