/*
 * Builds the chat home's starting state: two fixed tabs and a main bot sharing the first tab's
 * title.
 */
#include "app/state/chat_home_state.h"

#include "app/core/translations.h"

AiLiaotianState::AiLiaotianState() {
  tabs = {ChatHomeTab{0, tr_("navbar_item_chat"), QStringLiteral("chat")},
          ChatHomeTab{1, tr_("navbar_item_bots"), QStringLiteral("zhuli")}};
  mainBot.bot_id = QStringLiteral("1");
  mainBot.title = tr_("navbar_item_chat");
}
