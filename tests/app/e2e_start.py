#!/usr/bin/env python3
"""One real start of the desktop program on an X display (run under xvfb-run).

A fresh data folder: the program creates its database, asks for a register (answered "Нет" from the keyboard),
its window is closed with Ctrl+Q, and Vestrola.ini must name the database and keep the window state.
Keys reach the program through the X test extension (libXtst), as a user's keyboard would.
Usage: e2e_start.py path/to/vestrola [screenshot-folder]
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time

X11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
XTST = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
X11.XOpenDisplay.restype = ctypes.c_void_p
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XDefaultRootWindow.restype = ctypes.c_ulong
X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
X11.XInternAtom.restype = ctypes.c_ulong
X11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
X11.XFree.argtypes = [ctypes.c_void_p]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


X11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
X11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
X11.XStringToKeysym.restype = ctypes.c_ulong
X11.XStringToKeysym.argtypes = [ctypes.c_char_p]
X11.XKeysymToKeycode.restype = ctypes.c_ubyte
X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X11.XFlush.argtypes = [ctypes.c_void_p]
X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class Display:
    def __init__(self):
        self.d = X11.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("e2e: no X display")
        self.root = X11.XDefaultRootWindow(self.d)
        self.net_wm_name = X11.XInternAtom(self.d, b"_NET_WM_NAME", 0)
        self.utf8 = X11.XInternAtom(self.d, b"UTF8_STRING", 0)

    def title(self, w):
        actual = ctypes.c_ulong()
        fmt = ctypes.c_int()
        n = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        if X11.XGetWindowProperty(self.d, w, self.net_wm_name, 0, 1024, 0, self.utf8, ctypes.byref(actual),
                                  ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                                  ctypes.byref(data)) != 0 or not data.value:
            return ""
        text = ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
        X11.XFree(data)
        return text

    def windows(self):
        """Mapped top-level windows as (window, title)."""
        root = ctypes.c_ulong()
        parent = ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        X11.XQueryTree(self.d, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                       ctypes.byref(count))
        found = []
        for i in range(count.value):
            w = children[i]
            attrs = XWindowAttributes()
            X11.XGetWindowAttributes(self.d, w, ctypes.byref(attrs))
            if attrs.map_state == 2:  # IsViewable
                found.append((w, self.title(w)))
        if children:
            X11.XFree(children)
        return found

    def wait_for(self, title, timeout=60, gone=False):
        end = time.time() + timeout
        while time.time() < end:
            match = [w for w, t in self.windows() if t == title]
            if gone and not match:
                return None
            if match and not gone:
                return match[-1]
            time.sleep(0.2)
        raise SystemExit("e2e: window '%s' %s" % (title, "did not close" if gone else "did not appear"))

    def keys(self, window, *combos):
        X11.XSetInputFocus(self.d, window, 2, 0)  # RevertToParent, CurrentTime
        X11.XSync(self.d, 0)
        time.sleep(0.3)
        for combo in combos:
            codes = [X11.XKeysymToKeycode(self.d, X11.XStringToKeysym(k.encode())) for k in combo.split("+")]
            for c in codes:
                XTST.XTestFakeKeyEvent(self.d, c, 1, 0)
            for c in reversed(codes):
                XTST.XTestFakeKeyEvent(self.d, c, 0, 0)
            X11.XFlush(self.d)
            time.sleep(0.3)


def screenshot(folder, name):
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], check=False)


def main():
    program = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else ""
    with tempfile.TemporaryDirectory(prefix="vestrola-e2e-") as home:
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=runtime, HOME=home, QT_QPA_PLATFORM="xcb", LANG="ru_RU.UTF-8")
        env.pop("FIREBIRD_LOCK", None)
        proc = subprocess.Popen([program], env=env)
        try:
            x = Display()
            question = x.wait_for("Информация")
            screenshot(shots, "start-question.png")
            main_title = [t for _, t in x.windows() if t.startswith("Vestrola v")]
            if not main_title:
                raise SystemExit("e2e: the main window is not shown with the question")
            x.keys(question, "Tab", "space")  # "Да" has the focus; "Нет" is the next button
            x.wait_for("Информация", gone=True, timeout=20)
            window = x.wait_for(main_title[0])
            screenshot(shots, "main-window.png")
            x.keys(window, "Control_L+q")
            proc.wait(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if proc.returncode != 0:
            raise SystemExit("e2e: the program ended with %d" % proc.returncode)
        data = os.path.join(home, "data", "Orbelix", "Vestrola")
        database = os.path.join(data, "Vestrola.fdb")
        if not os.path.getsize(database):
            raise SystemExit("e2e: no database was created")
        ini = open(os.path.join(data, "Vestrola.ini"), encoding="utf-8").read()
        for needed in ("Database=" + database, "WindowState=0", "Width="):
            if needed not in ini:
                raise SystemExit("e2e: Vestrola.ini lacks %s:\n%s" % (needed, ini))
        print("e2e: database created, register question answered, window closed, settings written")


if __name__ == "__main__":
    main()
