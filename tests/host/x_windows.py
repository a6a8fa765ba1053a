#!/usr/bin/env python3
"""The windows of an X display as a window manager and a user see them, through the display's own
libraries.

  x_windows.py list            one line per viewable window with a name: "<width>x<height> <name>"
  x_windows.py close <name>    asks every window of that name to close (WM_DELETE_WINDOW, as a
                               window manager's close button does); prints how many were asked
  x_windows.py focus           the window that keys reach: "<width>x<height> <name>" (the window with
                               the focus, or where the focus follows the pointer, the one under it)
  x_windows.py keys <key> …    presses and releases each key on the keyboard (the XTEST extension),
                               "Shift+Tab" holding Shift; keys are X key names ("Tab", "space")

The display is the one DISPLAY names. Exits 1 when the display cannot be opened.
"""
import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
x11.XQueryPointer.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window)] + \
    [ctypes.POINTER(ctypes.c_int)] * 4 + [ctypes.POINTER(ctypes.c_uint)]
POINTER_ROOT = 1
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33


def named_windows(display, window):
    """(window, name) of every window below `window` that has a name."""
    name = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
        yield window, name.value.decode("utf-8", "replace")
    root, parent = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return
    found = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    for child in found:
        yield from named_windows(display, child)


def describe(display, window):
    """ "<width>x<height> <name>" of the window, or of the first window above it with a name."""
    while window:
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            attributes = XWindowAttributes()
            x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
            return f"{attributes.width}x{attributes.height} {name.value.decode('utf-8', 'replace')}"
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                              ctypes.byref(count)):
            return ""
        if children:
            x11.XFree(children)
        window = parent.value if parent.value != root.value else 0
    return ""


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        print("x-windows: cannot open the display", file=sys.stderr)
        return 1
    root = x11.XDefaultRootWindow(display)
    if sys.argv[1:] == ["list"]:
        for window, name in named_windows(display, root):
            attributes = XWindowAttributes()
            x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
            if attributes.map_state == IS_VIEWABLE:
                print(f"{attributes.width}x{attributes.height} {name}")
    elif len(sys.argv) == 3 and sys.argv[1] == "close":
        protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        asked = 0
        for window, name in named_windows(display, root):
            if name != sys.argv[2]:
                continue
            event = XEvent()
            event.xclient.type = CLIENT_MESSAGE
            event.xclient.window = window
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.data[0] = delete
            event.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            asked += 1
        x11.XFlush(display)
        print(asked)
    elif sys.argv[1:] == ["focus"]:
        focus, revert = Window(), ctypes.c_int()
        x11.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
        if focus.value == POINTER_ROOT:
            pointer_root, child = Window(), Window()
            xy = [ctypes.c_int() for _ in range(4)]
            mask = ctypes.c_uint()
            x11.XQueryPointer(display, root, ctypes.byref(pointer_root), ctypes.byref(child),
                              *[ctypes.byref(v) for v in xy], ctypes.byref(mask))
            focus = child
        print(describe(display, focus.value) if focus.value > POINTER_ROOT else "")
    elif len(sys.argv) >= 3 and sys.argv[1] == "keys":
        xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        for chord in sys.argv[2:]:
            codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode())) for name in chord.split("+")]
            for code in codes:
                xtest.XTestFakeKeyEvent(display, code, 1, 0)
            for code in reversed(codes):
                xtest.XTestFakeKeyEvent(display, code, 0, 0)
            x11.XSync(display, 0)
            time.sleep(0.2)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
