#!/usr/bin/env python3
"""The window on a real X display, as a user meets it, with trayer as the
notification area (XEmbed), with no window manager or under openbox.

    desktop_run.py --build-dir B --wm none|openbox --case NAME

Cases:
  dialogs   While Filter Settings is open the tray menu answers (its About..
            opens the About box). Minimised to the tray, About.. from the
            tray, then Show Purlox..: the window comes back with the About box
            above it, so a click on the box's OK closes it. Every dialog asks
            the window manager for a close box only. Exit from the tray menu
            ends the program with status 0.

  figures   A scan that finds 97547034 KB (sparse files) draws its total
            inside the counters plate: the plate's bevel (columns 662 and
            663 of the window) is as the skin picture has it. A drive whose
            name is far too long for the list gets a tooltip over its row.

Exit status: 0 pass, 1 fail, 77 when a tool is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TOOLS = ["Xvfb", "xdotool", "xprop", "xwininfo", "trayer", "import", "compare", "convert"]


class Failure(Exception):
    pass


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout


def wait_for(what, probe, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def visible(name):
    out = run("xdotool", "search", "--onlyvisible", "--name", name)
    return [w for w in out.split() if w]


def geometry(window):
    """Where the window's own area is on the screen (xwininfo's absolute
    corner: xdotool adds a window manager's frame to it once more)."""
    out = run("xwininfo", "-id", window)
    g = {}
    for key, label in (("X", "Absolute upper-left X"), ("Y", "Absolute upper-left Y"),
                       ("WIDTH", "Width"), ("HEIGHT", "Height")):
        m = re.search(r"^\s*%s:\s*(-?\d+)" % label, out, re.M)
        if not m:
            raise Failure("no geometry for window %s" % window)
        g[key] = int(m.group(1))
    return g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]


def main_window():
    for w in visible("^Purlox 98$"):
        if geometry(w)[2] == 732:
            return w
    return None


def click(window, x, y, button=1):
    wx, wy, _, _ = geometry(window)
    run("xdotool", "mousemove", str(wx + x), str(wy + y), "click", str(button))
    time.sleep(0.6)


def program_windows(program):
    out = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid),
              "--name", "")
    return len(out.split())


def tray_menu(program, *keys):
    """Right-clicks the icon in trayer's strip and, once its menu is up,
    types keys into it."""
    out = run("xdotool", "getdisplaygeometry")
    width, height = (int(v) for v in out.split())
    before = program_windows(program)
    run("xdotool", "mousemove", str(width - 12), str(height - 12), "click", "3")
    wait_for("the tray menu", lambda: program_windows(program) > before, 10)
    time.sleep(0.3)
    for key in keys:
        run("xdotool", "key", key)
        time.sleep(0.3)
    time.sleep(0.5)


def click_until(what, done, window, x, y, tries=3):
    """Clicks until done() holds: a click given while the program was busy
    elsewhere (a loaded machine) may come before the control is there."""
    for _ in range(tries):
        click(window, x, y)
        try:
            return wait_for(what, done, 5)
        except Failure:
            pass
    raise Failure("timed out waiting for " + what)


MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 8, 16
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 32, 64


def check_close_box_only(window, what, wm):
    """What the dialog asks for (its Motif hints), and under a window
    manager what the manager then allows."""
    out = run("xprop", "-id", window, "_MOTIF_WM_HINTS")
    numbers = [int(n, 0) for n in re.findall(r"0x[0-9a-f]+|\d+", out.split("=", 1)[-1])]
    if len(numbers) < 3:
        raise Failure("%s: no Motif hints (%s)" % (what, out.strip()))
    flags, functions, decorations = numbers[:3]
    if not flags & 1 or functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE):
        raise Failure("%s: asks for minimise/maximise functions (%s)" % (what, out.strip()))
    if flags & 2 and decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE):
        raise Failure("%s: asks for minimise/maximise buttons (%s)" % (what, out.strip()))
    if wm == "openbox":
        allowed = run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")
        if "_NET_WM_ACTION_CLOSE" not in allowed:
            raise Failure("%s: no close box (%s)" % (what, allowed.strip()))
        for action in ("MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"):
            if "_NET_WM_ACTION_" + action in allowed:
                raise Failure("%s: the window manager offers %s" % (what, action.lower()))
        # openbox gives every dialog a minimise button, whatever it asks for:
        # minimised, the dialog comes straight back over its blocked owner
        run("xdotool", "windowminimize", window)
        time.sleep(1.0)
        wait_for("%s to come back (minimised, it left its window blocked)" % what,
                 lambda: window in run("xdotool", "search", "--onlyvisible", "--name", "."), 5)


def splash_gone():
    return all(geometry(w)[2] != 470 for w in visible("."))


def case_dialogs(program, wm):
    window = wait_for("the main window", main_window, 20)
    wait_for("the splash to go", splash_gone, 20)
    time.sleep(1.0)
    click(window, 556, 366)  # "Options"
    settings = click_until("Filter Settings", lambda: visible(r"^Filter Settings\.\.$"),
                           window, 684, 168)[0]  # "Settings"
    check_close_box_only(settings, "Filter Settings", wm)
    # the tray menu answers while Filter Settings is up
    tray_menu(program, "a")
    about = wait_for("the About box from the tray", lambda: visible(r"^About Purlox 98\.\.$"))[0]
    check_close_box_only(about, "About box", wm)
    click_until("the About box to close", lambda: not visible(r"^About Purlox 98\.\.$"),
                about, 180, 171)  # OK
    click_until("Filter Settings to close", lambda: not visible(r"^Filter Settings\.\.$"),
                settings, 331, 226)  # Cancel

    # minimised to the tray, About.. and then Show Purlox.. from the tray
    click_until("the window to hide", lambda: main_window() is None,
                window, 685, 15)  # the minimise picture
    tray_menu(program, "a")
    about = wait_for("the About box", lambda: visible(r"^About Purlox 98\.\.$"))[0]
    tray_menu(program, "Down", "Return")  # the first item: "Show Purlox.."
    window = wait_for("the window to come back", main_window)
    time.sleep(0.5)
    # OK reaches the box only when it is on top of the window
    click_until("the About box to close on its OK (buried under the window?)",
                lambda: not visible(r"^About Purlox 98\.\.$"), about, 180, 171)

    tray_menu(program, "x")  # E&xit
    try:
        return program.wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after Exit from the tray")


LONG_DRIVE = "H_this_is_a_rather_long_volume_name_for_a_disk"


def prepare_figures(work):
    """The drives of the figures case: sparse files of 97547034 KB in all
    on C:, and an empty drive with a long name."""
    drive = os.path.join(work, "c")
    for name, kb in (("image1.tmp", 48773517), ("image2.tmp", 48773517)):
        with open(os.path.join(drive, name), "wb") as f:
            f.truncate(kb * 1024)
    long_drive = os.path.join(work, LONG_DRIVE)
    os.makedirs(long_drive, exist_ok=True)
    return "C=%s;H=%s" % (drive, long_drive)


def crop(x, y, width, height, out):
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                    "+repage", out], check=True, timeout=30)


def same_pictures(a, b):
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                         text=True, timeout=30)
    return out.stderr.strip().split()[0] == "0"


def case_figures(program, wm, build_dir, work):
    window = wait_for("the main window", main_window, 20)
    wait_for("the splash to go", splash_gone, 20)
    time.sleep(1.0)
    click(window, 39, 66)  # the scan button
    time.sleep(3.0)
    x, y, _, _ = geometry(window)
    bevel = os.path.join(work, "bevel.png")
    skin = os.path.join(work, "skin-bevel.png")
    crop(x + 662, y + 40, 2, 52, bevel)
    subprocess.run(["convert", os.path.join(build_dir, "art", "skin.png"), "-crop",
                    "2x52+662+40", "+repage", "PNG24:" + skin], check=True, timeout=30)
    subprocess.run(["convert", bevel, "PNG24:" + bevel], check=True, timeout=30)
    if not same_pictures(bevel, skin):
        raise Failure("the size total is drawn over the counters plate's bevel")

    # the long-named drive's row: the second in the list
    before = len(run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid),
                     "--name", "").split())
    run("xdotool", "mousemove", str(x + 600), str(y + 152))
    time.sleep(0.3)
    run("xdotool", "mousemove", str(x + 602), str(y + 153))
    wait_for("a tooltip over the long drive name", lambda: len(run(
        "xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid), "--name",
        "").split()) > before, 10)
    click(window, 399, 66)  # the exit button
    try:
        return program.wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after its exit button")


def free_display():
    n = 120 + os.getpid() % 200
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return n


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--wm", choices=["none", "openbox"], default="none")
    parser.add_argument("--case", choices=["dialogs", "figures"], default="dialogs")
    args = parser.parse_args()
    tools = TOOLS + (["openbox"] if args.wm == "openbox" else [])
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print("missing: " + " ".join(missing) + " (scripts/install-deps.sh)")
        return 77
    binary = os.path.join(os.path.abspath(args.build_dir), "purlox98")
    if not os.access(binary, os.X_OK):
        print("no program at " + binary)
        return 1

    work = tempfile.mkdtemp(prefix="purlox-desktop-")
    helpers = []
    program = None
    try:
        display = ":%d" % free_display()
        helpers.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        home = os.path.join(work, "home")
        run_dir = os.path.join(work, "run")
        drive = os.path.join(work, "c")
        for d in (home + "/.config", home + "/.local/share", run_dir, drive):
            os.makedirs(d, mode=0o700, exist_ok=True)
        env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share", XDG_RUNTIME_DIR=run_dir,
                   PURLOX_REGISTRY=os.path.join(work, "HKCU.reg"),
                   PURLOX_DRIVES="C=" + drive, LC_ALL="C.UTF-8", QT_QPA_PLATFORM="xcb")
        if args.case == "figures":
            env["PURLOX_DRIVES"] = prepare_figures(work)
        os.environ.update(DISPLAY=display)
        wait_for("the display", lambda: subprocess.run(
            ["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0)
        if args.wm == "openbox":
            helpers.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
            time.sleep(1.0)
        helpers.append(subprocess.Popen(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
             "--height", "24", "--transparent", "false"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1.0)
        program = subprocess.Popen([binary], env=env, cwd=work, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        if args.case == "figures":
            status = case_figures(program, args.wm, os.path.abspath(args.build_dir), work)
        else:
            status = case_dialogs(program, args.wm)
        if status != 0:
            raise Failure("the program ended with status %d" % status)
        print("pass: %s under %s" % (args.case, args.wm))
        return 0
    except Failure as e:
        print("FAIL (%s, %s): %s" % (args.case, args.wm, e))
        shot = os.environ.get("PURLOX_DESKTOP_FAILSHOT")
        if shot:  # the screen as it was, to look at
            subprocess.run(["import", "-window", "root", shot], timeout=30)
        if program and program.poll() is not None:
            print("the program ended with status %d:" % program.returncode)
            print(program.stderr.read().decode(errors="replace")[-4000:])
        return 1
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait()
        for h in reversed(helpers):
            h.terminate()
            try:
                h.wait(5)
            except subprocess.TimeoutExpired:
                h.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
