// Translating the windows after a language change: the main window by its own
// rules, then every other window in a fixed order.
#pragma once

// Menu items (actions and menus) tagged 3000 or more get their string as
// text, toolbar buttons tagged 3000 or more as tool tip; the content list's
// columns and the two pane labels get theirs. Does nothing before the main
// window exists.
void LP_Upload3();

// Every window in order, each announced in the run log (" - 1", " - 2", ...).
// Windows not created yet are skipped.
void LP_Upload();
