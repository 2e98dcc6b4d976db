/*
 * Defines how a hot search word converts to and from JSON.
 */
#include "app/state/tools_state.h"

#include "app/core/json.h"

#define TAVRIN_HOT_WORD_FIELDS(X) X(word) X(background_color)
TAVRIN_JSON_TEXT_RECORD(HotSearchWord, TAVRIN_HOT_WORD_FIELDS)
