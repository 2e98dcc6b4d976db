#pragma once
// Plugins that watch the runner's top-level window messages (on Windows: WM_GETMINMAXINFO,
// WM_NCHITTEST ...) register a delegate with the engine. The engine offers every message to
// its delegates in registration order before the runner handles it; the first answer wins and
// the runner's own handling is skipped.

#include <cstdint>
#include <functional>
#include <optional>

#include "tavrin/engine_export.h"

namespace tavrin {

class PluginRegistrar;

using TopLevelWindowProcDelegate = std::function<std::optional<intptr_t>(
    void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)>;

// Returns an id for unregistering; 0 when the registrar does not belong to a running engine.
// Delegates go with their engine.
TAVRIN_ENGINE_EXPORT int registerTopLevelWindowProcDelegate(PluginRegistrar& registrar,
                                                            TopLevelWindowProcDelegate delegate);
TAVRIN_ENGINE_EXPORT void unregisterTopLevelWindowProcDelegate(PluginRegistrar& registrar,
                                                               int id);

}  // namespace tavrin
