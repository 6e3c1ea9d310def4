#pragma once
// Which card model the library ran, for the line that closes a card run. The library assembles
// the model from its resource bundle into its Caches as "model.tflite" when the card detector is
// made; that file is compared with the project's demo model, which finds the printed coloured
// markers of the cards the model generator draws, not real identity cards. Main thread only.
//   "card model: the bundled demo model (it finds the markers of generated cards, not real cards)"
//   "card model: the resource bundle's own model (<n> bytes)"

#include <optional>
#include <string>

namespace molk_demo {

// The line, or none when the library has not assembled a model (or what stands at its name is
// not a file).
std::optional<std::string> card_model_note();

}  // namespace molk_demo
