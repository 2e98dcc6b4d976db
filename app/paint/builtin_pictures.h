#pragma once
// Built-in pictures: our own drawings (SVG), compiled into the library and named by purpose,
// so views, tests and the program find them without a data folder. UI thread only.

#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QColor>

class QByteArray;
class QPixmap;

// Purposes that views name directly. The side-bar and title-bar pictures are named through
// the functions below.
namespace picture {
inline constexpr char logo[] = "logo";                                  // square, cover it
inline constexpr char warningIllustration[] = "warning_illustration";  // 88 x 88 screen units
inline constexpr char brokenPicture[] = "broken_picture";              // a picture that failed
inline constexpr char upload[] = "upload";                             // single colour, tint it
inline constexpr char close[] = "close";                               // single colour, tint it
// The generator forms: an argument cell's drop-down mark, the random-example and AI-writing
// actions of the prompt box, a downloading picture slot (turned) and the swap of two slots.
inline constexpr char dropDown[] = "sora_arrow_down";       // single colour, tint it
inline constexpr char promptRefresh[] = "sora_prompt_refresh";  // single colour, tint it
inline constexpr char aiWriting[] = "sora_ai_writing";
inline constexpr char slotLoading[] = "sora_loading";
inline constexpr char swapPictures[] = "sora_swap";           // single colour, tint it
}  // namespace picture

// `purpose` drawn to cover `size` logical pixels (its own size when `size` is empty), centred
// and cut to the box, at `devicePixelRatio` (0: the application's). With a valid `tint`,
// every drawn pixel takes that colour, keeping its coverage. An unknown purpose is logged
// once and gives a transparent picture of the size. Results are cached.
QPixmap builtinPicture(const QString& purpose, QSize size = {}, const QColor& tint = {},
                       qreal devicePixelRatio = 0);

// `purpose` drawn whole inside `box` (nothing cut): the largest picture of its own shape that
// fits, so the result may be narrower or lower than the box. An unknown purpose gives the
// transparent picture of the box.
QPixmap builtinPictureInside(const QString& purpose, QSize box, const QColor& tint = {});

// The stored picture (SVG text); empty for an unknown purpose.
QByteArray builtinPictureData(const QString& purpose);
bool hasBuiltinPicture(const QString& purpose);
// Every purpose the library holds, sorted.
QStringList builtinPicturePurposes();

// The side bar's item pictures, by item index (0 chat, 1 create, 2 inspire, 3 tools, 4 mine):
// normal or selected, for the light or the dark theme; 56 x 56 screen units. An index out of
// range gives a purpose that does not exist.
QString navItemPicturePurpose(int index, bool selected, bool dark);

// A title-bar caption icon by its icon name ("icon_chrome_minimize", "icon_chrome_maximize",
// "icon_chrome_unmaximize", "icon_chrome_close") for the light or the dark title bar.
QString chromeIconPurpose(const QString& iconName, bool dark);

// ---- The upgrade dialog's header pictures
// The band across the card's top (`band` true, "vindera_upgrade_bg1") or the picture laid
// over its upper right ("vindera_upgrade_bg"), for the light or the dark theme.
QString upgradeHeaderPicturePurpose(bool band, bool dark);
