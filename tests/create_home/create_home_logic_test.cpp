// The create home's data: card packing into rows of four, the card colours, dropped
// modules, the failure rules, and the two fetches against the local back end.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/features/inspiration/create_home_logic.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/create_home/create_home_fixture.h"

namespace {

// Checks the state that the create home's logic builds from back end answers, first from answers
// made in memory and then through real fetches. card, group and answer build a reply from the
// inside out, applyDisplayed turns it into displayEntries, and shape flattens those into strings,
// so one comparison covers headers, row breaks and order. The colour table calls parseBgColors
// directly. The fetch test runs twice on one logic object, so its second half relies on the
// banners loaded by the first.
QJsonObject card(const QString& id, const QString& style, const QString& type = "text2image",
                 const QString& page = {}, const QString& colours = {}) {
  return {{"display_id", id}, {"title", "T" + id}, {"sub_title", "S"}, {"image_url", ""},
          {"bg_color", colours}, {"display_style", style}, {"type", type}, {"page", page}};
}

QJsonObject group(const QJsonArray& list, const QString& classTitle = {}) {
  // Without a title the class key is left out altogether, and the section then gives rows with no
  // header, like [z] in the header test.
  QJsonObject g{{"list", list}};
  if (!classTitle.isEmpty()) g.insert("class", QJsonObject{{"class_id", "c"}, {"title", classTitle}, {"sub_title", ""}});
  return g;
}

ApiResult answer(const QJsonArray& groups) {
  ApiResult r;
  r.success = true;
  r.code = 10000;
  r.data = QJsonObject{{"display", groups}};
  return r;
}

// Entries as text: "#title" for a header, "[id id]" for a row.
QStringList shape(const CreateHomeState& s) {
  QStringList out;
  for (const CreateHomeEntry& e : s.displayEntries) {
    if (const auto* c = std::get_if<DisplayClass>(&e)) {
      out << "#" + c->title;
    } else {
      QStringList ids;
      // An entry that is not a header must hold a row, because std::get throws on any other
      // alternative.
      for (const DisplayItem& d : std::get<QList<DisplayItem>>(e)) ids << d.display_id;
      out << "[" + ids.join(' ') + "]";
    }
  }
  return out;
}

TEST(CreateHomePacking, RowsOfFourUnitWidths) {
  struct Case { const char* name; QStringList styles; QStringList rows; };
  // Style "1" takes two units, "2" takes one, and "3" or an empty style takes none. A card joins
  // the open row while the sum stays within four. For styles 1, 2, 1 the sum goes 2, 3, and the
  // third card would make 5, so c starts a new row. A row that has reached four is closed even to
  // a card of weight 0, which is why c opens a row in the case with the empty style.
  const Case cases[] = {
      {"2,2: one full row", {"1", "1"}, {"[a b]"}},
      {"2,1,2", {"1", "2", "1"}, {"[a b]", "[c]"}},
      {"1 x 5", {"2", "2", "2", "2", "2"}, {"[a b c d]", "[e]"}},
      {"weight 0 joins without changing the sum", {"1", "3", "1"}, {"[a b c]"}},
      {"weight 0 after a full row starts one", {"1", "1", "", "2"}, {"[a b]", "[c d]"}},
      {"1,2 overflows: 2 starts a new row", {"2", "1", "1", "2"}, {"[a b]", "[c d]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateHomeLogic logic;
    QJsonArray list;
    for (int i = 0; i < c.styles.size(); ++i) list.append(card(QString(QChar('a' + i)), c.styles[i]));
    logic.applyDisplayed(answer({group(list)}));
    EXPECT_EQ(shape(logic.state), c.rows);
  }
}

TEST(CreateHomePacking, UnsupportedItemsAndHeaders) {
  CreateHomeLogic logic;
  logic.applyDisplayed(answer({
      group({card("a", "2", "play_inpaint"), card("b", "2", "text2image", "nope"),
             card("c", "2", "", ""), card("d", "2", "other", "music_lyrics")},
            "Tools"),
      group({card("x", "1", "future"), card("y", "2", "text2image", "nope")}, "Empty"),
      group({card("z", "1", "sora")}),
  }));
  // A page key that is set decides over the type: b goes because of its page although text2image
  // is supported, while d stays because of its page although its type is "other". Packing comes
  // after the dropping, so a and d share a row. The section "Empty" loses both its cards, and its
  // header with them.
  EXPECT_EQ(shape(logic.state), (QStringList{"#Tools", "[a d]", "[z]"}));
}

TEST(CreateHomeColours, OnlyWellFormedPartsPaint) {
  struct Case { const char* name; const char* text; QList<QColor> colours; };
  // The text is split at commas and each part is judged alone: a # in first place, then exactly
  // six or eight hex digits. Parts are not trimmed, so a leading blank rules one out. With eight
  // digits the first two are ignored: #80FF0000 gives FF0000 at full opacity.
  const Case cases[] = {
      {"two colours, bare comma", "#112233,#445566", {QColor(0x11, 0x22, 0x33), QColor(0x44, 0x55, 0x66)}},
      {"blank before the #", " #112233", {}},
      {"eight digits paint opaque", "#80FF0000", {QColor(255, 0, 0)}},
      {"six digits then junk", "#123456zz", {}},
      {"eight digits without #", "x12345678", {}},
      {"five digits", "#12345", {}},
      {"ten digits", "#1122334455", {}},
      {"empty", "", {}},
      {"empty part skipped", "#aabbcc,,#DDEEFF", {QColor(0xaa, 0xbb, 0xcc), QColor(0xdd, 0xee, 0xff)}},
      {"bad part among good", "#zz0000,#00FF00", {QColor(0, 255, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QColor> got = parseBgColors(QString::fromLatin1(c.text));
    EXPECT_EQ(got, c.colours);
    for (const QColor& col : got) EXPECT_EQ(col.alpha(), 255);
  }
}

TEST(CreateHomeColours, AMalformedColourDoesNotDropLaterGroups) {
  CreateHomeLogic logic;
  logic.applyDisplayed(answer({group({card("a", "2", "text2image", "", "#123456zz")}, "One"),
                               group({card("b", "2", "sora", "", "#00FF00")}, "Two")}));
  EXPECT_EQ(shape(logic.state), (QStringList{"#One", "[a]", "#Two", "[b]"}));
  // Entry 0 is the header "One", so entry 1 is its row.
  const auto& first = std::get<QList<DisplayItem>>(logic.state.displayEntries[1]);
  EXPECT_TRUE(first[0].bgColors.isEmpty()) << "that card falls back to the theme's blue";
}

TEST(CreateHomeFailures, AnswersThatKeepOrEmptyTheList) {
  CreateHomeLogic logic;
  logic.applyDisplayed(answer({group({card("a", "1"), card("b", "1")}, "G")}));
  ASSERT_EQ(shape(logic.state).size(), 2);

  ApiResult failed;
  failed.message = "boom";
  logic.applyDisplayed(failed);
  EXPECT_EQ(shape(logic.state), (QStringList{"#G", "[a b]"})) << "a failure keeps the old entries";

  // A successful answer without the display key counts as an empty list and clears the entries,
  // unlike the failure above.
  ApiResult noDisplay;
  noDisplay.success = true;
  noDisplay.data = QJsonObject{{"other", 1}};
  logic.applyDisplayed(noDisplay);
  EXPECT_TRUE(logic.state.displayEntries.isEmpty());

  // A wrong type ends the reading; what was appended stays.
  QJsonObject bad = card("y", "2");
  // A number where the title should be text is the wrong type. The section reaches the entries
  // only as a whole, so the sound card w and the header "Lost" are missing too, while "Kept" was
  // already appended.
  bad["title"] = 5;
  logic.applyDisplayed(answer({group({card("x", "2")}, "Kept"), group({card("w", "2"), bad}, "Lost")}));
  EXPECT_EQ(shape(logic.state), (QStringList{"#Kept", "[x]"}));
}

class CreateHomeFetch : public CreateHomeFixture {};

TEST_F(CreateHomeFetch, CannedAnswersAndARefreshWithAFailedBannerFetch) {
  auto logic = std::make_shared<CreateHomeLogic>();
  int rebuilds = 0;
  // The callback refers to rebuilds, so owner is declared after it and is destroyed first.
  Lifetime owner;
  logic->onUpdate(owner, [&] { ++rebuilds; });
  waitFor(logic->fetchHome());
  EXPECT_EQ(rebuilds, 1) << "one rebuild once both answers are in";
  ASSERT_EQ(logic->state.banners.size(), 3);
  EXPECT_EQ(logic->state.banners[1].page, "sora_daihuo");
  EXPECT_TRUE(logic->state.banners[0].banner_url.endsWith("static/create/banner1.png"));
  EXPECT_EQ(shape(logic->state),
            (QStringList{"#热门创作", "[d1 d2 d3]", "[d4 m1 m2]", "[m3 m4 m5 m6]", "#AI工具", "[t1 t2 t3 t4]", "[t5 t6 t7 t8]",
                         "#视频创作", "[v1 v2 v3]", "[w1 w2 w3 w4]", "[w5]", "#更多创作", "[e1 e2 e3 e4]",
                         "[e5 e6 e7 e8]", "[e9 e10]"}));
  EXPECT_EQ(backend_.requestCount("/tweet/fixed"), 1u);
  EXPECT_EQ(backend_.requestCount("/tweet/displayed"), 1u);

  backend_.on("/tweet/fixed", [](const localbackend::Request&) {
    return localbackend::Reply::failure(10010, "busy");
  });
  backend_.on("/tweet/displayed", [](const localbackend::Request&) {
    return localbackend::Reply::ok(QJsonObject{
        {"display", QJsonArray{QJsonObject{{"list", QJsonArray{card("n1", "1"), card("n2", "1")}}}}}});
  });
  waitFor(logic->onRefresh());
  // The two answers are applied separately, so a refused banner fetch does not hold back the
  // cards, yet both together cause one rebuild: 1 before, 2 now.
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(logic->state.banners.size(), 3) << "the old banners stay";
  EXPECT_EQ(shape(logic->state), QStringList{"[n1 n2]"}) << "the cards are replaced";
  // The header has to leave its refreshing state even though half of the refresh failed.
  EXPECT_NE(logic->state.refresher->headerState(), RefreshHeaderState::refreshing);
}

}  // namespace
