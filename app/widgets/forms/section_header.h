#pragma once
// The title row that opens every section of a creation form: the title (bold 32, the title
// colour of the theme) and an optional view right after it at the start, an optional view
// at the far end; 30 screen units in from both sides, 8 above and 20 below.
//
//   form->addWidget(buildSectionHeader(tr_("aivideo_image_ai_video_upload"), nullptr, endBox));

#include <QtCore/QString>

class QWidget;

inline constexpr const char* kSectionHeaderTitleName = "section_header_title";

// The header takes both views.
QWidget* buildSectionHeader(const QString& title, QWidget* afterTitle = nullptr,
                            QWidget* atEnd = nullptr);
// The same header without the view at the far end.
QWidget* buildSectionHeaderSimple(const QString& title, QWidget* afterTitle = nullptr);

// The title row of a create page's form section: 40 screen units in from both sides, the
// title after a 3-unit gap (none when `leadingGap` is false) and `trailing` at the far end.
QWidget* buildCreateSectionTitle(const QString& title, QWidget* trailing = nullptr,
                                 bool leadingGap = true);
