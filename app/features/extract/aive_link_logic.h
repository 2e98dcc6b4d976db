#pragma once
// The link tab of the extraction page: the back end resolves a pasted link to a video
// address, the tab previews it, downloads it (with the address as `referer`), cuts, checks and
// uploads its audio. Every refusal of a submission shows the warning dialog.

#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/features/extract/extract_tab_logic.h"

class AIVELinkLogic : public ExtractTabLogic {
 public:
  explicit AIVELinkLogic(std::shared_ptr<AppLogic> app = nullptr);
  AIVELinkState state;
  ExtractTabState& tab() override { return state; }

  // The field's text as typed or pasted (the field cuts it at its limit).
  void setLinkText(const QString& text);
  // The analyse button: a clean tab, then "/tweetAudio2Text/videoAnalysis".
  Task<> analyseLink();
  // Forgets the video and all made from it; only files in the temporary folder are deleted.
  void clearVideo();
  // The preview's start: whether a player came, and its error kind and text ("" for none).
  // A video the player cannot decode may still hold audio, so that one counts as ready.
  void onPreviewInit(bool hasPlayer, const QString& errorKind, const QString& errorText,
                     qint64 playerDurationMs = 0);
  // Downloads the video through the file cache and probes it.
  Task<bool> downloadVideo();
  // The request header the preview and the download send.
  QMap<QString, QString> refererHeader() const;

 protected:
  Task<bool> prepareAudio() override;

 private:
  std::optional<qint64> playerDurationMs_;
};

inline constexpr int kExtractLinkMaxLength = 510;
