#pragma once
// The whole studio with the chat's pages: its history in a fresh database in the case's own
// folder, and the AI privacy consent answered yes.

#include "app/core/task.h"
#include "app/features/chat/chat_home_page.h"
#include "app/features/chat/chat_page.h"
#include "app/state/chat_db.h"
#include "app/widgets/forms/create_button.h"
#include "tests/chat_records/chat_db_support.h"
#include "tests/support/studio_harness.h"

class ChatStudioHarness : public studio_e2e::StudioHarness {
 protected:
  void installPages() override {
    installChatPage();
    installChatHomePage();
    ChatDb::instance().setConnectionHook({});
    ChatDb::instance().setLocation(chat_test::systemSqlite(), files.path());
    setAiPrivacyAsker([]() -> Task<bool> { co_return true; });
  }
  void TearDown() override {
    StudioHarness::TearDown();
    setAiPrivacyAsker({});
    ChatDb::instance().close();
  }
};
