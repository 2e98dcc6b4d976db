#pragma once
// Points the per-user cache and data folders of a test run at a fresh temporary folder, so
// no run sees what an earlier run, or another tree's run of the same program, left there.
// Call first thing in main(), before the application object exists.
void useFreshUserFolders();
