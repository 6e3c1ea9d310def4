#pragma once
// The controller's two detection modes. A plain value; safe to use from any thread.

namespace molk_zuzo {

// face: the controller judges faces; id_card: it finds identity documents.
enum class DetectType { face, id_card };

}  // namespace molk_zuzo
