/*
 * Fills one slot with either of two views: the voice-source cards while no voice is chosen, or the
 * chosen voice's tile. render() decides which is shown and layout() reads that visibility back, so
 * a render that changes the choice needs a new layout after it. The player is borrowed, and the
 * tile's callbacks drive it directly.
 */
#include "app/features/talking_head/oral_voice_section.h"

#include <QtWidgets/QPushButton>
#include <algorithm>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/dubbing_audio_tile.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/features/talking_head/voice_playback.h"
#include "app/paint/pixel_font.h"
#include "app/state/oral_create_state.h"
#include "app/widgets/forms/section_header.h"

namespace {
constexpr double kOralVoiceGapSu = 24;
constexpr double kOralVoiceCardHeightSu = 200;
constexpr double kOralVoiceTitleOutSu = 40;
}  // namespace

OralVoiceSection::OralVoiceSection(QWidget* body, VoicePlayback& playback, Actions actions)
    : body_(body), playback_(playback) {
  historyLink_ = new QPushButton(tr_("aivideo_oral_create_speaker_history"));
  historyLink_->setObjectName(QStringLiteral("oral_create_history_link"));
  historyLink_->setFlat(true);
  historyLink_->setCursor(Qt::PointingHandCursor);
  historyLink_->setFont(pixelFont(sp(26)));
  historyLink_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#999999;background:transparent;}"));
  QObject::connect(historyLink_, &QPushButton::clicked, body, [onHistory = actions.onHistory] {
    if (onHistory) onHistory();
  });
  title_ = buildCreateSectionTitle(tr_("aivideo_oral_create_speaker"), historyLink_);
  title_->setParent(body);
  for (const VoiceSourceOption& o : voiceSourceOptions()) {
    cards_ << new VoiceSourceCard(o, [onSource = actions.onSource, o] {
      if (onSource) onSource(o);
    }, body);
  }
  DubbingAudioTile::Callbacks cb;
  // The callbacks hold the player itself and not the section, so the player must outlive the tile.
  VoicePlayback* player = &playback_;
  cb.onPlay = [player](const DubbingAudio& a) { player->playAudio(a); };
  cb.onHidden = [player] { player->pause(); };
  cb.onChange = [player, onChange = actions.onChange](const DubbingAudio&) {
    player->pause();
    if (onChange) onChange();
  };
  tile_ = new DubbingAudioTile(DubbingAudio(), true, cb, body);
  tile_->hide();
}

void OralVoiceSection::render(const std::optional<DubbingAudio>& chosen, const DubbingType& lastSource) {
  for (VoiceSourceCard* c : cards_) {
    c->setVisible(!chosen);
    // An empty key counts as no last source, and then no card gets the mark.
    c->setLast(!lastSource.key().isEmpty() && c->option().source == lastSource);
  }
  tile_->setVisible(chosen.has_value());
  if (chosen) {
    tile_->set(*chosen, playback_.loadedId(), playback_.status());
    tile_->setSelectedId(chosen->audio_id);
  }
}

int OralVoiceSection::layout(int left, int y, int w) {
  const int gap = suRounded(kOralVoiceGapSu);
  const int out = suRounded(kOralVoiceTitleOutSu);
  const int h = title_->sizeHint().height();
  title_->setGeometry(left - out, y, w + 2 * out, h);
  y += h + gap / 2;
  // isVisibleTo() asks whether the tile would show once the body is shown. Plain isVisible() is
  // false while the page is still hidden, and the cards would be placed instead.
  if (tile_->isVisibleTo(body_)) {
    const int th = std::max(tile_->sizeHint().height(), suRounded(160));
    tile_->setGeometry(left, y, w, th);
    return y + th;
  }
  const int cardW = (w - gap) / 2;
  const int cardH = suRounded(kOralVoiceCardHeightSu);
  for (int i = 0; i < cards_.size(); ++i)
    cards_[i]->setGeometry(left + (i % 2) * (cardW + gap), y + (i / 2) * (cardH + gap), cardW, cardH);
  // Rounds up, so an odd last card still gets its row: four cards make 2 rows and 2 * 200 + 24 =
  // 424 units, and three cards make the same.
  const int rows = int((cards_.size() + 1) / 2);
  return rows == 0 ? y : y + rows * cardH + (rows - 1) * gap;
}
