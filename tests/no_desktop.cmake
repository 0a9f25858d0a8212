# Read by ctest before it starts any test (a test include file of the tests' folder): the
# tests run on the offscreen platform or on displays of their own, whatever display, desktop
# bus or window manager the caller has, so nothing of theirs reaches the caller's desktop.
# Every test inherits the environment ctest is left with.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{XAUTHORITY})
unset(ENV{DBUS_SESSION_BUS_ADDRESS})
