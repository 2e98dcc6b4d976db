#pragma once
// The generic style-5 tool ("play_common_5"):
// - "/play/tweet" answers its settings with every JSON member (crop ratios, a smallest side
//   of 128, the outfit advice, an extra picture "key" "cloth", an editable prompt of 50, up
//   to 4 pictures). Variants by type: "_nokey" (use_any_image without key), "_nowords"
//   (use_prompt without max_words), "_nomin" (size without min), "_bad" (use_* members that
//   are no JSON and use_image_max "abc"), "_one" (one picture, no extra picture, prompt not
//   editable), "_free" (a tool cost with free uses).
// - "/play/template" answers three groups ("人像", "风景", "创意") of cards whose pictures
//   the server draws, with image_num 1, 2 and 3, labels and img_size "3:4"; "_noclass"
//   leads with a group without a class.
// - "/play/model" answers four models with max_image "3", "2", "" and "0" and a cost each;
//   "_nomodels" none, "_modelmap" gen_models as a map, "_modelfail" a refusal. Other tools
//   have no models.
// - "/credits/check" answers the style-5 costs: 10 for the tool, 20, 30 and 0 for the
//   models, free uses for "_free".

#include <QtCore/QString>

#include <optional>

#include "tests/backend/local_backend.h"

namespace localbackend {

class Style5Studio {
 public:
  static bool isStyle5Path(const std::string& path);
  // nullopt: not a request it answers.
  static std::optional<Reply> answer(const Request& r, const std::string& base);
  // The tool's title, as its settings give it.
  static QString title();
};

}  // namespace localbackend
