#pragma once
// The media flows (app/media) reach the picture crop sheet, the video trim sheet and the
// warning dialog through their hooks; this puts those views there. The shell calls it at start,
// and so does a test that drives a flow as far as its sheets.
void installMediaSheetHooks();
