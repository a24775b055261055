#pragma once
// The session bus of a start from an X session that names none (a bare window manager, ssh -X, a kiosk).
namespace kv {

enum class TSessionBusStart {
    Given, // the environment names the bus, or libdbus finds it without starting anything
    Found, // dbus-launch named the X session's bus (found or started), now the program's
    None,  // there is none to be had: the program goes without, as it would have
};

// With no bus named and an X display, libdbus starts "dbus-launch --autolaunch" for the first user of D-Bus (Qt's
// global menu check and its accessibility bridge, both while the main window is made) by forking the program: every
// page of the program becomes copy-on-write, and the window's build pays a fault for each page it then writes.
// Here dbus-launch is asked first, started without a copy of the program; the bus it names is the program's. Without one, Qt's connection is made to no bus at once and the
// environment is left as it was for the programs started later. Needs the application object; call it before the
// first window.
// dbusLaunch: the dbus-launch to ask, libdbus's own unless a test gives another.
TSessionBusStart PrepareSessionBus(const char *dbusLaunch = "/usr/bin/dbus-launch");

} // namespace kv
