#pragma once

namespace tavrin::plugins {

// Whether the desktop composites windows, so a see-through window background shows what
// lies behind it instead of garbage or black.
bool desktopHasCompositor();

}  // namespace tavrin::plugins
