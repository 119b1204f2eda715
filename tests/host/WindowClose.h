#pragma once

namespace hosttest
{
/** Asks the top-level X window named name on the display in DISPLAY to close, as a
    window manager's close button does (WM_DELETE_WINDOW). False when no window has
    that name. */
bool closeWindowNamed (const char* name);
} // namespace hosttest
