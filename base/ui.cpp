/*
 * Holds the process-wide Ui pointer; installing null restores the default.
 */
#include "base/ui.h"

namespace {

Ui g_nullUi;
Ui* g_ui = &g_nullUi;

} // namespace

Ui& ui()
{
    return *g_ui;
}

void setUi(Ui* newUi)
{
    g_ui = newUi ? newUi : &g_nullUi;
}
