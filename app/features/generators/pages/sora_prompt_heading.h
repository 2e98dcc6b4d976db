#pragma once
// What follows the prompt section's title on a generator page: the AI-writing entry (shown
// while the module has writing tools), nothing, or the grey "（选填）" of an optional prompt.

enum class SoraPromptHeading { aiWriting, plain, optional };
