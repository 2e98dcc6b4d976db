#pragma once
// The product caption's font: "PuHui" where it is installed, the CJK sans stand-in else.

#include <QtGui/QFont>

// `pixelSize` logical pixels, italic, the heaviest weight.
QFont brandCaptionFont(double pixelSize);
