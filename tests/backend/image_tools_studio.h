#pragma once
// The image tools' configuration and checks:
// - "/play/tweet" answers each tool's settings: hires fix with a cost and crop ratios at a
//   smallest side of 300, old photo with a cost and no crop, cut-out without a cost and a
//   smallest side of 64; an unknown type answers without `tweet`.
// - "/play/template" answers flat template lists (two for hires fix, one for old photo, none
//   for cut-out, three portrait cards of "3:4" drawn by the server for style 1).
// - style 4 ("play_common_4"): every JSON member of its settings (outfit key
//   "clothes_image", the outfit guide, a change request of 30 off); "_nokey", "_noname" and
//   "_nowords" leave out the outfit key, its name or max_words (and ask for a change request).
//   Its templates are three classes of six, labelled, with image_num 1 to 3.
// - the canvas tools (add, replace, inpaint, remove people, remove watermark): a cost each and
//   a smallest side of 64; the add keys' templates are three classes (4, 3 and 0 templates).
// - "/playSpecial/inpaintSubmit" insists on type, image_url and a mask_url of its own object
//   store; the works make the job (answered {status "0", works_id}, polled on "/play/works").
// - "/playSpecial/outpaintConfig" answers three ratios (125, 150 marked, 200); a module page
//   "none_marked" marks none, "empty" gives an empty list, "fail" refuses.
// - "/playSpecial/outpaintSubmit" insists on its five texts and a ratio of at least 100; a
//   type ending "_11005" answers 11005, one ending "_deny" 10010; others make a tool work.
// - "/play/checkInput" accepts, except a picture address holding "noface" (refused with a
//   message) or "unclear" (refused without one).
// - "/play/submit" refuses on demand: an input_prompt holding "[11005]" answers 11005, one
//   holding "[deny]" 10010, one holding "[noid]" a success whose works_id is a number. Other
//   submissions go on to the works (works_studio.cpp), which make the work.

#include <QtCore/QString>

#include <optional>

#include "tests/backend/local_backend.h"

namespace localbackend {

class ImageToolsStudio {
 public:
  static bool isImageToolsPath(const std::string& path);
  // nullopt: not a path it answers (or a submission it lets through).
  static std::optional<Reply> answer(const Request& r, const std::string& base);
  // The title of a tool's settings ("" for a type it does not serve): its works carry it.
  static QString toolTitle(const QString& type);
};

}  // namespace localbackend
