/*
 * Keeps the lyrics form's parameters and its observable fields in step. start() takes the renew
 * data first; loadStyles() then fetches the catalogue, rebuilds the chosen styles from the saved
 * names and sets up the voices. Changes to the lyrics, the styles or the applied example lead to
 * checkSubmit(), which sets the submit switch and decides whether the entry still counts as an
 * unchanged example. Chosen styles live as shared entries until beforeSubmit() joins their names
 * into the parameters.
 */
#include "app/features/music/music_lyrics_logic.h"

#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"

namespace {

const char kLyricsPrefix[] = "AiMusicCreateLyrics";

QString errorOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

QString musicLyricsWithBreaks(QString text) {
  return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

AiMusicCreateLyricsLogic::AiMusicCreateLyricsLogic(std::shared_ptr<AppLogic> app)
    : MusicTabLogic(QString::fromLatin1(kLyricsPrefix), QStringLiteral("lyrics"), std::move(app)) {
  state.titlePlaceholder = tr_("aimusic_create_title_placeholder");
  state.lyricsPlaceholder = tr_("aimusic_create_lyrics_placeholder");
}

// The tab listener captures this, so it is detached before the members go.
AiMusicCreateLyricsLogic::~AiMusicCreateLyricsLogic() { tabLifetime_.release(); }

Task<> AiMusicCreateLyricsLogic::start(std::optional<MusicCreateParams> renew) {
  auto self = guard();
  state.renewData = std::move(renew);
  // An earlier random pick is not this example: its id would be compared against it.
  state.appliedExample.reset();
  state.params.type = ownType();
  state.params.music_type = QStringLiteral("song");
  co_await delay(kMusicStartDelayMs);
  if (isClosed()) co_return;
  fetchCost();
  // Must come before loadStyles(): applyStyles() and buildGenderOptions() read the music_style and
  // singer_gender that this fills in.
  applyRenewData();
  loadStyles();
}

void AiMusicCreateLyricsLogic::applyRenewData() {
  if (!state.renewData) return;
  log(kLyricsPrefix, " logic renewData ", state.renewData->toJson());
  state.params = *state.renewData;
  // Renew data of another mode (or none) would submit a foreign type.
  state.params.type = ownType();
  setTitleText(state.params.title);
  setLyricsText(state.params.lyrics);
}

void AiMusicCreateLyricsLogic::setLyricsText(const QString& text) {
  const QString lyrics = musicLyricsWithBreaks(text);
  state.lyricsText.forceSet(lyrics);
  onLyricsChanged(lyrics);
}

void AiMusicCreateLyricsLogic::onLyricsChanged(const QString& text) {
  state.params.lyrics = text;
  // When the text came through setLyricsText() the field already holds it, and the comparison
  // avoids setting it twice.
  if (state.lyricsText.get() != text) state.lyricsText.set(text);
  // Counts UTF-16 units, so most emoji count as two.
  state.lyricsCount.set(int(text.size()));
  checkSubmit();
}

void AiMusicCreateLyricsLogic::selectGender(const SingerGenderOption& option) {
  state.selectedGender.set(option);
  state.params.singer_gender = option.id;
}

// The empty id matches the random voice itself. An unknown id falls through to the first option,
// which is random too. With no options built yet, nothing is selected.
void AiMusicCreateLyricsLogic::selectGenderById(const QString& id) {
  if (state.genderOptions.isEmpty()) return;
  for (const SingerGenderOption& option : state.genderOptions) {
    if (option.id == id) {
      selectGender(option);
      return;
    }
  }
  selectGender(state.genderOptions.first());
}

bool AiMusicCreateLyricsLogic::canAddStyle() {
  state.canAddMoreStyles = state.chosenStyles.size() < kMusicStyleLimit;
  return state.canAddMoreStyles;
}

void AiMusicCreateLyricsLogic::addStyle(const MusicStyleEntry& style) {
  if (!style) return;
  if (!canAddStyle()) {
    showToast(tr_("aimusic_create_style_limit"));
    update();
    return;
  }
  // Entries are compared as pointers, not by name, so two separate entries with the same name can
  // both stay.
  if (state.chosenStyles.contains(style)) return;
  state.chosenStyles.append(style);
  checkSubmit();
  update();
}

void AiMusicCreateLyricsLogic::removeStyle(const MusicStyleEntry& style) {
  state.chosenStyles.removeOne(style);
  // Refreshes the flag after the removal: going from ten styles to nine makes it true again.
  canAddStyle();
  checkSubmit();
  update();
}

QString AiMusicCreateLyricsLogic::joinStyles() const {
  QStringList names;
  for (const MusicStyleEntry& style : state.chosenStyles) names.append(style->name);
  return names.join(QLatin1Char(','));
}

void AiMusicCreateLyricsLogic::addCustomStyles(const QString& text, const std::function<void()>& close) {
  // The limit applies piece by piece: with nine styles chosen, "a,b" adds a and answers b with the
  // toast. The sheet closes either way.
  for (const QString& piece : splitMusicStyles(text, QStringLiteral("[,，]")))
    addStyle(customMusicStyle(piece));
  if (close) close();
}

QList<MusicStyleEntry> AiMusicCreateLyricsLogic::shownStyles() const {
  return state.stylesByCategory.value(state.selectedCategory.categoryId);
}

void AiMusicCreateLyricsLogic::chooseStylesOf(const QString& musicStyle) {
  // Cleared even when the new text is empty, so an example without styles leaves none selected.
  state.chosenStyles.clear();
  if (musicStyle.isEmpty()) return;
  for (const QString& piece : splitMusicStyles(musicStyle)) addStyle(customMusicStyle(piece));
}

bool AiMusicCreateLyricsLogic::checkSubmit() {
  MusicCreateParams& p = state.params;
  state.submitEnabled.set(true);
  if (p.title.isEmpty() || p.lyrics.isEmpty()) {
    state.submitEnabled.set(false);
    return false;
  }
  if (const auto& example = state.appliedExample) {
    // The example's id holds only while title, lyrics, voice and joined styles all equal the
    // example's. One changed letter gives "0", and undoing it brings the id back. Order counts
    // too: "Rock,Pop" is not "Pop,Rock". The styles are joined afresh because params.music_style
    // is not updated by each pick.
    p.example_id = example->example_id;
    if (p.title != example->title || p.lyrics != example->lyrics ||
        p.singer_gender != example->singer_gender || joinStyles() != example->music_style)
      p.example_id = QStringLiteral("0");
  }
  return true;
}

Task<> AiMusicCreateLyricsLogic::loadStyles() {
  auto self = guard();
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/music/style"), QJsonObject());
  if (answer.success) {
    const QJsonObject data = answer.data.toObject();
    // Categories go first, since they empty the lists that applyStyles() then fills.
    applyCategories(data);
    applyStyles(data);
  } else {
    log(kLyricsPrefix, " _fetchStyle error ", answer.message);
  }
  // Runs after a failed request too, so the voices do not depend on the catalogue.
  buildGenderOptions();
  update();
}

void AiMusicCreateLyricsLogic::applyCategories(const QJsonObject& data) {
  try {
    const QJsonValue value = data.value(QStringLiteral("category"));
    if (value.isUndefined() || value.isNull()) return;
    if (!value.isArray()) throw JsonTypeError(QStringLiteral("category"), "list", value);
    // Everything is read before the state is touched: one bad entry throws and leaves the earlier
    // categories in place.
    QList<CategoryItem> read;
    for (const QJsonValue& v : value.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("category"), "object", v);
      read.append(CategoryItem::fromJson(v.toObject()));
    }
    for (const CategoryItem& c : read) state.stylesByCategory[c.categoryId] = {};
    state.styleCategories = read;
    // Detaches from the old controller before it is replaced, so only the current tabs can move
    // the selected category.
    tabLifetime_.release();
    state.categoryTabController = std::make_shared<TabController>(int(read.size()));
    state.categoryTabController->addListener(tabLifetime_, [this] { onCategoryTabChanged(); });
    // The first tab shows its own styles from the start, whatever its id.
    if (!read.isEmpty()) state.selectedCategory = read.first();
  } catch (const std::exception& e) {
    log(kLyricsPrefix, " _fetchStyle category error ", errorOf(e));
  }
}

void AiMusicCreateLyricsLogic::onCategoryTabChanged() {
  const auto& tabs = state.categoryTabController;
  if (!tabs) return;
  const int index = tabs->index();
  if (index < 0 || index >= state.styleCategories.size()) return;
  state.selectedCategory = state.styleCategories.at(index);
  // The selection follows the index at once, but the redraw waits until the tabs have come to
  // rest.
  if (tabs->isAtRest()) update();
}

void AiMusicCreateLyricsLogic::applyStyles(const QJsonObject& data) {
  try {
    const QJsonValue value = data.value(QStringLiteral("list"));
    if (value.isUndefined() || value.isNull()) return;
    if (!value.isArray()) throw JsonTypeError(QStringLiteral("list"), "list", value);
    QList<MusicStyleEntry> read;
    for (const QJsonValue& v : value.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "object", v);
      read.append(std::make_shared<MusicStyle>(MusicStyle::fromJson(v.toObject())));
    }
    // A category_id without a matching category gets a list of its own here, though no tab leads
    // to it.
    for (const MusicStyleEntry& style : read) state.stylesByCategory[style->category_id].append(style);
    chooseStylesOf(state.params.music_style);
  } catch (const std::exception& e) {
    log(kLyricsPrefix, " _fetchStyle style error ", errorOf(e));
  }
}

void AiMusicCreateLyricsLogic::buildGenderOptions() {
  try {
    state.genderReady = false;
    state.genderOptions = {
        {QString(), tr_("aimusic_create_gender_random"), QString()},
        {QStringLiteral("male"), tr_("aimusic_create_gender_male"), QString()},
        {QStringLiteral("female"), tr_("aimusic_create_gender_female"), QString()},
    };
    // Needs the options above in place, because the lookup does nothing on an empty list.
    selectGenderById(state.params.singer_gender);
    state.genderReady = true;
  } catch (const std::exception& e) {
    log(kLyricsPrefix, " _buildGender error ", errorOf(e));
  }
}

MusicCreateParams AiMusicCreateLyricsLogic::exampleOf(const MusicWorksInfo& work) const {
  MusicCreateParams example = MusicTabLogic::exampleOf(work);
  // checkSubmit() compares this text with lyrics that already hold real line breaks; left escaped,
  // a multi-line example would count as edited at once.
  example.lyrics = musicLyricsWithBreaks(example.lyrics);
  return example;
}

void AiMusicCreateLyricsLogic::applyExample() {
  if (!state.appliedExample) return;
  state.params = MusicCreateParams::fromJson(state.appliedExample->toJson());
  state.params.type = ownType();
  setTitleText(state.params.title);
  setLyricsText(state.params.lyrics);
  selectGenderById(state.params.singer_gender);
  chooseStylesOf(state.params.music_style);
  // The setters above ran this check with some fields still old, which can leave example_id at
  // "0". This last pass sees them all in place and puts the id back if they match.
  checkSubmit();
  update();
}

// Picks change only chosenStyles, so the text to be sent is brought up to date here.
void AiMusicCreateLyricsLogic::beforeSubmit() { state.params.music_style = joinStyles(); }
