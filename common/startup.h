#pragma once
// What both programs start on the desktop before their first window.

// String-table entries both programs carry.
inline constexpr int IDS_OLE_INIT_FAILED = 100;
inline constexpr int IDS_SOCKETS_INIT_FAILED = 104;
inline constexpr int IDS_APP_TITLE = 57344;

// Starts socket support, sockets of version 2.2 and the component runtime, in that order. On the
// first that fails, shows its message in a box captioned with the program's title and returns
// false; the services started before it stay started.
bool StartDesktopServices();
