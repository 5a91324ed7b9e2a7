#!/usr/bin/env python3
"""The Windows launcher window under Wine, on a private virtual display and
in a Wine prefix of its own (BUILD_DIR/wineprefix-window, made on first use).

    windows_window_test.py look BUILD_DIR WINE     # screenshots at known pixels
    windows_window_test.py update BUILD_DIR WINE   # launcher.exe end to end

look: the window alone, fed notifications by tests/win32-window-driver.exe:
its shape, the buttons' states, the bar's fill, the labels, and all of it
at 192 dots per inch. update: launcher.exe against nginx on this side, and
the news page's repair link handed to the window as the page host does.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import skin_png  # noqa: E402
import xwd_grab  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(HERE))
SKIN = os.path.join(SOURCE, "res", "skin")
LABEL = (255, 215, 107)
# Notification numbers (WM_USER + n).
UM_STATUS_TEXT, UM_PROGRESS_RANGE, UM_PROGRESS_POS, UM_UPDATE_DONE = 1034, 1044, 1054, 1094
SHOW_NORMAL = 0x8001  # what a second launcher posts
# Layout rectangles at 100 %: x, y, width, height.
START, MINIMISE, CLOSE = (713, 511, 218, 82), (880, 61, 29, 31), (912, 71, 29, 31)
BAR, STATUS, BROWSER = (246, 558, 451, 8), (245, 580, 500, 16), (164, 122, 792, 387)
HOLE = (40, 430)  # inside the notch in the left wing

failures = []
passes = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    (passes if ok else failures).append(what)
    return ok


class Session:
    """A private Xvfb and a Wine server of the window tests' own prefix."""

    def __init__(self, build_dir, wine):
        self.wine = wine
        self.work = tempfile.mkdtemp(prefix="launcher-winwindow-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "2400x1600x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        display = b""
        while not display.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            display += chunk
        os.close(read)
        self.env = dict(os.environ, DISPLAY=":" + display.decode().strip(),
                        WINEPREFIX=os.path.join(build_dir, "wineprefix-window"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        XDG_RUNTIME_DIR=self.work)
        for name in ("LAUNCHER_UI", "LAUNCHER_TRACE", "LAUNCHER_ANSWERS"):
            self.env.pop(name, None)
        os.makedirs(self.env["WINEPREFIX"], exist_ok=True)
        if not os.path.exists(os.path.join(self.env["WINEPREFIX"], "system.reg")):
            subprocess.run([wine, "wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env)
        self.set_dpi(96)

    def set_dpi(self, dpi):
        subprocess.run([self.wine, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grab(self):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True,
                              stdout=subprocess.PIPE).stdout
        return xwd_grab.Screen(data)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                              stdout=subprocess.PIPE, text=True).stdout

    def close(self):
        self.set_dpi(96)
        subprocess.run(["wineserver", "-k"], env=self.env)
        self.xvfb.terminate()
        self.xvfb.wait()
        if not os.environ.get("LAUNCHER_KEEP_TEMP"):
            shutil.rmtree(self.work, ignore_errors=True)


class Driver:
    """The window alone (tests/win32-window-driver.exe), one command a line."""

    def __init__(self, session, build_dir, folder):
        self.proc = subprocess.Popen(
            [session.wine, os.path.join(build_dir, "tests", "win32-window-driver.exe")],
            cwd=folder, env=session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def cmd(self, line):
        """The answer's words after "ok"."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        while True:
            answer = self.proc.stdout.readline()
            if not answer:
                raise RuntimeError("the driver ended at: " + line)
            if answer.startswith("ok") or answer.startswith("error"):
                return answer.split()[1:]

    def pump_while(self, ms, action):
        """Lets the window take messages for `ms` while `action` runs."""
        self.proc.stdin.write("pump %d\n" % ms)
        self.proc.stdin.flush()
        action()
        self.cmd("rect")  # after the pump's own answer

    def post(self, message, wparam=0, lparam=0):
        self.cmd("post %d %d %d" % (message, wparam, lparam))
        self.cmd("pump 150")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def window_folder(root):
    """An installation folder with only what the window needs."""
    folder = os.path.join(root, "game")
    os.makedirs(os.path.join(folder, "launcher"), exist_ok=True)
    shutil.copy(os.path.join(SOURCE, "res", "launcher_table.ini"), os.path.join(folder, "launcher"))
    with open(os.path.join(folder, "launcher", "launcher.ini"), "w", newline="") as f:
        f.write("[Launcher]\r\nPatchInfo=http://127.0.0.1:9/p.ini\r\n"
                "ServerInfo=http://127.0.0.1:9/s.ini\r\nGameExe=demo-game.exe\r\n")
    with open(os.path.join(folder, "launcher", "version.ini"), "w", newline="") as f:
        f.write("[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n")
    return folder


def distinct_point(pictures):
    """A point where every picture differs from the others, nearest the middle."""
    w, h = pictures[0].width, pictures[0].height
    best = None
    for y in range(h):
        for x in range(w):
            if len({p.pixel(x, y) for p in pictures}) == len(pictures):
                d = (x - w // 2) ** 2 + (y - h // 2) ** 2
                if best is None or d < best[0]:
                    best = (d, x, y)
    return best[1], best[2]


class Look:
    """The window alone at 100 %: what a player sees, against the skin."""

    def __init__(self, session, build_dir, folder):
        self.session = session
        self.pics = {n: skin_png.Picture(os.path.join(SKIN, n + ".png")) for n in (
            "background", "start", "start_hover", "start_disabled", "close", "close_hover",
            "progress_track", "progress_fill")}
        self.start_at = distinct_point([self.pics[n] for n in
                                        ("start", "start_hover", "start_disabled")])
        self.close_at = distinct_point([self.pics["close"], self.pics["close_hover"]])
        self.track = {self.pics["progress_track"].pixel(x, y) for x in range(13) for y in range(8)}
        self.fill = {self.pics["progress_fill"].pixel(0, y) for y in range(7)}
        self.d = Driver(session, build_dir, folder)
        self.d.cmd("show")
        self.d.cmd("pump 300")
        self.x, self.y, self.w, self.h = map(int, self.d.cmd("rect"))

    def shows(self, rect, at, name):
        """True when the button at `rect` shows picture `name` at point `at`."""
        got = self.session.grab().pixel(self.x + rect[0] + at[0], self.y + rect[1] + at[1])
        return got == self.pics[name].pixel(*at)

    def pointer(self, px, py, pump=300):
        self.session.xdotool("mousemove", self.x + px, self.y + py)
        self.d.cmd("pump %d" % pump)

    def shape(self):
        x, y, w, h = self.x, self.y, self.w, self.h
        check((w, h) == (1042, 710), "the window is the background's size (%dx%d)" % (w, h))
        s = self.session.grab()
        backdrop = s.pixel(2399, 1599)
        check(all(s.pixel(x + px, y + py) == backdrop
                  for px, py in [(1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2), HOLE]),
              "the backdrop shows through the corners and the notch")
        check(not any(s.pixel(x + px, y + py) == (255, 0, 255)
                      for py in range(0, h, 5) for px in range(0, w, 5)), "no magenta anywhere")
        check(s.pixel(x + 500, y + 40) == self.pics["background"].pixel(500, 40),
              "the background unscaled at the origin")

    def buttons(self):
        at = self.start_at
        check(self.shows(START, at, "start_disabled"), "the start button starts disabled")
        s = self.session.grab()
        check(all(s.pixel(self.x + START[0] + px, self.y + START[1] + py) ==
                  self.pics["background"].pixel(START[0] + px, START[1] + py)
                  for px, py in [(0, 0), (START[2] - 1, START[3] - 1)]),
              "the background shows through the start button's see-through corners")
        self.pointer(START[0] + 100, START[1] + 40)
        check(self.shows(START, at, "start_disabled"), "disabled wins under the pointer")
        self.d.post(UM_UPDATE_DONE)
        self.pointer(START[0] + 101, START[1] + 40)
        check(self.shows(START, at, "start_hover"), "enabled under the pointer: hover")
        self.session.xdotool("mousedown", 1)
        self.d.cmd("pump 300")
        check(self.shows(START, at, "start"), "held down: the pressed picture (the normal one)")
        self.session.xdotool("mousemove", self.x + 400, self.y + 650)
        self.session.xdotool("mouseup", 1)
        self.d.cmd("pump 300")
        check(self.shows(START, at, "start"), "left and released off the button: normal, no click")
        self.pointer(CLOSE[0] + 14, CLOSE[1] + 15)
        check(self.shows(CLOSE, self.close_at, "close_hover"), "the close button's hover picture")
        self.pointer(400, 650)
        check(self.shows(CLOSE, self.close_at, "close"),
              "leaving the close button: its normal picture")
        self.pointer(MINIMISE[0] + 14, MINIMISE[1] + 15, 200)
        self.session.xdotool("click", 1)
        self.d.cmd("pump 300")
        check(self.d.cmd("iconic") == ["1"], "a click on the minimise button minimises the window")
        self.d.post(SHOW_NORMAL)
        check(self.d.cmd("iconic") == ["0"], "the request to show itself brings it back")

    def keyboard(self):
        names = " ".join(self.d.cmd("children"))
        check(names == "Start the game|Minimise|Close|Update progress",
              "accessible names from the text table: " + names)
        # The start button is enabled by now: Tab goes start, minimise, close.
        seen = []
        for _ in range(3):
            self.session.xdotool("key", "Tab")
            self.d.cmd("pump 150")
            seen += self.d.cmd("focus")
        check(sorted(seen) == ["1001", "1002", "1005"], "Tab reaches the three buttons %s" % seen)

    def drag(self):
        def move():
            self.session.xdotool("mousemove", self.x + 400, self.y + 40)
            self.session.xdotool("mousedown", 1)
            for step in range(1, 6):
                time.sleep(0.1)
                self.session.xdotool("mousemove", self.x + 400 + 10 * step, self.y + 40 + 6 * step)
            time.sleep(0.2)
            self.session.xdotool("mouseup", 1)
            time.sleep(0.3)

        self.d.pump_while(2500, move)
        x, y, _w, _h = map(int, self.d.cmd("rect"))
        check((x - self.x, y - self.y) == (50, 30),
              "dragging from the background moves the window by the mouse's travel (%d, %d)" %
              (x - self.x, y - self.y))
        self.x, self.y = x, y

    def bar(self):
        # The fill's edge: (range, position, fill in pixels of 451).
        bar_y = self.y + BAR[1] + 3
        for rng, pos, want in [(3000000, 1500000, 225), (100, 100, 451), (100, 0, 0),
                               (-1, 0, 0), (100, 50, 225), (100, 101, 225), (100, -1, 225)]:
            self.d.post(UM_PROGRESS_RANGE, rng)
            self.d.post(UM_PROGRESS_POS, pos)
            s = self.session.grab()
            left = self.x + BAR[0]
            ok = want == 0 or s.pixel(left + want - 1, bar_y) in self.fill
            ok = ok and (want == 451 or s.pixel(left + want, bar_y) in self.track)
            check(ok, "range %d, position %d: %d pixels filled" % (rng, pos, want))

    def labels(self):
        x, y, bg = self.x, self.y, self.pics["background"]
        self.d.cmd("text %d A rather long status line that fills most of the label" %
                   UM_STATUS_TEXT)
        self.d.cmd("pump 200")
        s = self.session.grab()
        label = [(px, py) for py in range(STATUS[3]) for px in range(STATUS[2])]
        coloured = sum(s.pixel(x + STATUS[0] + px, y + STATUS[1] + py) == LABEL
                       for px, py in label)
        check(coloured > 20, "the status label in RGB 255, 215, 107 (%d pixels)" % coloured)
        self.d.cmd("text %d Short" % UM_STATUS_TEXT)
        self.d.cmd("pump 200")
        s = self.session.grab()
        # From past "Short" to where the start button covers the label.
        trace = [(px, py) for px, py in label if 80 <= px < START[0] - STATUS[0] and
                 s.pixel(x + STATUS[0] + px, y + STATUS[1] + py) !=
                 bg.pixel(STATUS[0] + px, STATUS[1] + py)]
        check(not trace, "a shorter text leaves no trace of the longer one")


def doubled(session, build_dir, folder, look):
    """The window at 192 dots per inch: shape, pictures and places doubled."""
    session.set_dpi(192)
    d = Driver(session, build_dir, folder)
    d.cmd("show")
    d.cmd("pump 600")
    x, y, w, h = map(int, d.cmd("rect"))
    check(d.cmd("dpi") == ["192"] and (w, h) == (2084, 1420),
          "at 192 dots per inch the window is twice the size (%dx%d)" % (w, h))
    s = session.grab()
    backdrop = s.pixel(2399, 1599)
    check(all(s.pixel(x + px, y + py) == backdrop
              for px, py in [(3, 3), (w - 4, h - 4), (HOLE[0] * 2, HOLE[1] * 2)]) and
          s.pixel(x + 2 * 40, y + 2 * 300) != backdrop,
          "the doubled shape: corners and notch cut, the wing kept")
    sx, sy = look.start_at
    check(s.pixel(x + 2 * (START[0] + sx), y + 2 * (START[1] + sy)) ==
          look.pics["start_disabled"].pixel(sx, sy), "the start button at its doubled place")
    d.post(UM_PROGRESS_RANGE, 100)
    d.post(UM_PROGRESS_POS, 50)
    s = session.grab()
    by = y + 2 * BAR[1] + 6
    check(s.pixel(x + 2 * BAR[0] + 450, by) in look.fill and
          s.pixel(x + 2 * BAR[0] + 451, by) in look.track,
          "the doubled bar fills 451 of 902 pixels at half")
    d.close()
    session.set_dpi(96)


def skin_override(session, build_dir):
    """A picture in launcher/skin/ replaces the built-in one of its name."""
    folder = window_folder(os.path.join(session.work, "override"))
    os.makedirs(os.path.join(folder, "launcher", "skin"))
    green = (10, 200, 30)
    skin_png.write_solid(os.path.join(folder, "launcher", "skin", "start_disabled.png"), 218, 82,
                         green)
    d = Driver(session, build_dir, folder)
    d.cmd("show")
    d.cmd("pump 300")
    x, y, _w, _h = map(int, d.cmd("rect"))
    got = session.grab().pixel(x + START[0] + 100, y + START[1] + 40)
    check(got == green, "launcher/skin/start_disabled.png replaces the built-in picture")
    d.close()


def look(session, build_dir):
    folder = window_folder(session.work)
    view = Look(session, build_dir, folder)
    view.shape()
    view.buttons()
    view.keyboard()
    view.drag()
    view.bar()
    view.labels()
    view.d.close()
    doubled(session, build_dir, folder, view)
    skin_override(session, build_dir)


NGINX_CONF = """
%(user)s
worker_processes 1;
pid %(dir)s/nginx.pid;
error_log %(dir)s/error.log;
events { worker_connections 64; }
http {
  access_log %(dir)s/access.log;
  client_body_temp_path %(dir)s/body;
  proxy_temp_path %(dir)s/proxy;
  fastcgi_temp_path %(dir)s/fastcgi;
  uwsgi_temp_path %(dir)s/uwsgi;
  scgi_temp_path %(dir)s/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:%(port)d;
    root %(www)s;
    location /slow/ { limit_rate 40k; }
  }
}
"""


def free_port():
    import socket
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class UpdateServer:
    """Versions 1.0 and 1.1 of a sample game, the patch between them made by
    epktool.exe, served by nginx; /slow/ serves the same at 40 KB/s."""

    def __init__(self, session, build_dir):
        self.session = session
        root = self.root = os.path.join(session.work, "update")
        epktool = [session.wine, os.path.join(build_dir, "bin", "epktool.exe")]
        for v in (1, 2):
            src = os.path.join(root, "src%d" % v)
            tree = os.path.join(root, "v%d" % v)
            os.makedirs(os.path.join(src, "maps"))
            os.makedirs(os.path.join(tree, "data"))
            with open(os.path.join(src, "maps", "a.txt"), "w") as f:
                f.write("map A, version %d\n" % v)
            with open(os.path.join(tree, "readme.txt"), "w") as f:
                f.write("readme 1.%d\n" % (v - 1))
            if v == 2:
                # Incompressible, so the slow download takes long enough.
                with open(os.path.join(tree, "big.bin"), "wb") as f:
                    f.write(os.urandom(1500000))
            subprocess.run(epktool + ["pack", os.path.join(src, "maps"),
                                      os.path.join(tree, "data", "maps.epk"), "--method", "lzma"],
                           env=session.env, check=True, stdout=subprocess.DEVNULL)
        www = self.www = os.path.join(root, "www")
        os.makedirs(os.path.join(www, "patches"))
        line = subprocess.run(epktool + ["mkpatch", os.path.join(root, "v1"),
                                         os.path.join(root, "v2"), os.path.join(www, "patches"),
                                         "--from", "1.0", "--to", "1.1"],
                              env=session.env, check=True, stdout=subprocess.PIPE,
                              text=True).stdout.strip()
        shutil.copytree(os.path.join(www, "patches"), os.path.join(www, "slow", "patches"))
        self.port = free_port()
        self.url = "http://127.0.0.1:%d" % self.port
        for folder in ("", "slow/"):
            with open(os.path.join(www, folder + "patchinfo.ini"), "w") as f:
                f.write("[version]\nlatest_launch=1\nlatest_game=1.1\nurl=%s/%spatches/\n"
                        "prefix=game\nsuffix=epk\n[patch]\n%s\n" % (self.url, folder, line))
        with open(os.path.join(www, "serverinfo.ini"), "w", newline="") as f:
            f.write("[server]\r\nname=Test realm\r\n")
        with open(os.path.join(www, "news.html"), "w") as f:
            f.write("<html><body>News</body></html>\n")
        conf = os.path.join(root, "nginx")
        os.makedirs(conf)
        with open(os.path.join(conf, "nginx.conf"), "w") as f:
            f.write(NGINX_CONF % {"user": "user root;" if os.getuid() == 0 else "", "dir": conf,
                                  "port": self.port, "www": www})
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        self.nginx = subprocess.Popen([nginx, "-p", conf + "/", "-c", conf + "/nginx.conf", "-e",
                                       conf + "/error.log", "-g", "daemon off;"])
        import urllib.request
        for _ in range(200):
            try:
                urllib.request.urlopen(self.url + "/serverinfo.ini", timeout=1)
                break
            except OSError:
                time.sleep(0.05)

    def install(self, name, build_dir, slow=False):
        """A 1.0 installation with launcher.exe and demo-game.exe."""
        game = os.path.join(self.root, name)
        shutil.copytree(os.path.join(self.root, "v1"), game)
        os.makedirs(os.path.join(game, "launcher"))
        for exe in ("launcher.exe", "demo-game.exe"):
            shutil.copy(os.path.join(build_dir, "bin", exe), game)
        shutil.copy(os.path.join(SOURCE, "res", "launcher_table.ini"),
                    os.path.join(game, "launcher"))
        info = self.url + ("/slow" if slow else "") + "/patchinfo.ini"
        with open(os.path.join(game, "launcher", "launcher.ini"), "w", newline="") as f:
            f.write("[Launcher]\r\nPatchInfo=%s\r\nServerInfo=%s/serverinfo.ini\r\n"
                    "GameExe=demo-game.exe\r\nURL=%s/news.html\r\n" % (info, self.url, self.url))
        with open(os.path.join(game, "launcher", "version.ini"), "w", newline="") as f:
            f.write("[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n")
        return game

    def close(self):
        self.nginx.terminate()
        self.nginx.wait()


class Launcher:
    """launcher.exe under Wine in an installation folder, with its trace."""

    def __init__(self, session, game, *args, answers=None):
        self.trace = os.path.join(game, "trace-%d.log" % len(os.listdir(game)))
        self.errors = self.trace + ".err"
        env = dict(session.env, LAUNCHER_TRACE=self.trace, DEMO_GAME_SECONDS="1")
        if answers:
            env["LAUNCHER_ANSWERS"] = answers
        self.proc = subprocess.Popen([session.wine, "launcher.exe"] + list(args), cwd=game,
                                     env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=open(self.errors, "w"))

    def lines(self):
        try:
            with open(self.trace, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_for(self, prefix, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            if any(l.startswith(prefix) for l in self.lines()):
                return True
            if self.proc.poll() is not None:
                return any(l.startswith(prefix) for l in self.lines())
            time.sleep(0.1)
        return False

    def end(self, seconds=30):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


def window_at(session, visible_only=True):
    """The launcher window's top-left corner on the screen, or None."""
    args = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", "^Game Launcher$"]
    ids = session.xdotool(*args).split()
    if not ids:
        return None
    geometry = session.xdotool("getwindowgeometry", ids[0])
    for line in geometry.splitlines():
        if "Position:" in line:
            x, y = line.split()[1].split(",")
            return int(x), int(y)
    return None


def click(session, at, rect):
    session.xdotool("mousemove", at[0] + rect[0] + rect[2] // 2, at[1] + rect[1] + rect[3] // 2)
    time.sleep(0.2)
    session.xdotool("click", 1)


def update(session, build_dir):
    server = UpdateServer(session, build_dir)
    try:
        whole_update_then_start(session, build_dir, server)
        repair_from_the_page(session, build_dir, server)
        close_during_download_and_second_launcher(session, build_dir, server)
        # (Before hidden mode, whose game, still running, would hold the
        # game's marker: named objects are the whole session's on Windows.)
        escape_ends_the_run(session, build_dir, server)
        dead_ends(session, build_dir, server)
        hidden_mode(session, build_dir, server)
    finally:
        server.close()


def whole_update_then_start(session, build_dir, server):
    game = server.install("window", build_dir)
    run = Launcher(session, game, "play", "now")
    check(run.wait_for("post\tUM_UPDATE_DONE"), "a whole update in the window")
    with open(os.path.join(game, "launcher", "version.ini")) as f:
        check("LocalGame=1.1" in f.read(), "the new version is recorded")
    check(run.wait_for("page\t"), "the page probe ends")
    check("page\t%s/news.html\thidden" % server.url in run.lines(),
          "without an HTML engine the page stays hidden (traced)")
    at = None
    for _ in range(50):
        at = window_at(session)
        if at:
            break
        time.sleep(0.1)
    if not check(at is not None, "the window is on the screen"):
        run.end(1)
        return
    time.sleep(0.5)
    start = skin_png.Picture(os.path.join(SKIN, "start.png"))
    disabled = skin_png.Picture(os.path.join(SKIN, "start_disabled.png"))
    sx, sy = distinct_point([start, disabled])
    s = session.grab()
    check(s.pixel(at[0] + START[0] + sx, at[1] + START[1] + sy) == start.pixel(sx, sy),
          "the start button is enabled")
    news = sum(s.pixel(at[0] + BROWSER[0] + px, at[1] + BROWSER[1] + py) == LABEL
               for py in range(16) for px in range(200))
    check(news > 10, "the quiet news-unavailable line shows in the page's place")
    click(session, at, START)
    status = run.end()
    check(status == 0, "a click on Start ends the launcher with 0 (%s)" % status)
    started = [l for l in run.lines() if l.startswith("start\t") and "demo-game.exe" in l]
    check(started and "play now" in started[0], "the game was started with the pass-through text")
    with open(run.errors, encoding="utf-8", errors="replace") as f:
        said = f.read().count("no HTML engine")
    check(said == 1, "why the page is missing is said once on standard error (%d)" % said)


def repair_from_the_page(session, build_dir, server):
    """The page's app: links as the page host hands them to the window (no
    HTML engine under Wine): "repair" repairs a damaged installation against
    the manifest of its version with a download's progress and ends on the
    status line with the start button as it was; other texts do nothing."""
    epktool = [session.wine, os.path.join(build_dir, "bin", "epktool.exe")]
    www = os.path.join(server.www, "repair")
    subprocess.run(epktool + ["publish", os.path.join(server.root, "v1"), "--version", "1.0",
                              "--out", www], env=session.env, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(www, "patchinfo.ini"), "w") as f:
        f.write("[version]\nlatest_launch=1\nlatest_game=1.0\nurl=%s/patches/\n"
                "manifest=%s/repair/manifest-1.0.ini\n[patch]\n" % (server.url, server.url))
    game = server.install("repair", build_dir)
    with open(os.path.join(game, "launcher", "launcher.ini"), "w", newline="") as f:
        f.write("[Launcher]\r\nPatchInfo=%s/repair/patchinfo.ini\r\nServerInfo=%s/serverinfo.ini"
                "\r\nGameExe=demo-game.exe\r\n" % (server.url, server.url))
    with open(os.path.join(game, "data", "maps.epk"), "r+b") as f:
        data = f.read()
        at = data.find(b"a.txt") - 1
        f.seek(at)
        f.write(bytes([data[at] ^ 0x40]))
    os.remove(os.path.join(game, "readme.txt"))
    trace = os.path.join(game, "trace-driver.log")
    env = dict(session.env, LAUNCHER_TRACE=trace)
    d = Driver(session_with_env(session, env), build_dir, game)

    def traced():
        try:
            with open(trace, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    d.cmd("show")
    d.post(UM_UPDATE_DONE)
    d.cmd("app 5 hello")
    d.cmd("pump 300")
    check(not any(l.startswith("heal\t") or "Checking the game" in l for l in traced()),
          "app:5@hello does nothing")
    # The game that the step before started stays a second and holds the
    # game's marker meanwhile (named objects are the whole Wine session's),
    # which a repair must wait out.
    wait_until_no_game_runs()
    d.cmd("app 1 repair")
    check(d.cmd("enabled 1002") == ["0"], "the start button is disabled during the repair")
    done = "post\tUM_STATUS_TEXT\tThe game's files are intact."
    end = time.time() + 120
    while time.time() < end and done not in "\n".join(traced()):
        d.cmd("pump 200")
    lines = traced()
    check(any(l.startswith(done) for l in lines), "the repair ends on the status line")
    check(any(l.startswith("heal\tdamaged-item\tdata/maps.epk") for l in lines) and
          any(l.startswith("heal\tmissing\treadme.txt") for l in lines),
          "the repair found the damaged item and the missing file")
    check(any(l.startswith("post\tUM_PROGRESS_RANGE") for l in lines) and
          any(l.startswith("post\tUM_STATUS_TEXT\tRepair: fetching") for l in lines),
          "the window showed the repair's progress")
    check(d.cmd("enabled 1002") == ["1"], "the start button is enabled again")
    d.close()
    status = subprocess.run(epktool + ["verify-install", game,
                                       os.path.join(www, "manifest-1.0.ini")],
                            env=session.env, stdout=subprocess.DEVNULL).returncode
    check(status == 0, "the installation equals version 1.0 again (%s)" % status)


def wait_until_no_game_runs(seconds=30):
    """Waits until no demo-game.exe process is left (a deadline bounds it)."""
    end = time.time() + seconds
    while time.time() < end:
        running = False
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    running = running or b"demo-game.exe" in f.read()
            except (OSError, ValueError):
                pass
        if not running:
            return
        time.sleep(0.2)


def session_with_env(session, env):
    """The session with another environment for one program."""
    class Env:
        pass
    other = Env()
    other.wine, other.env = session.wine, env
    return other


def close_during_download_and_second_launcher(session, build_dir, server):
    game = server.install("slow", build_dir, slow=True)
    run = Launcher(session, game)
    check(run.wait_for("post\tUM_DOWNLOAD_RATE"), "the slow download runs")
    at = window_at(session)
    if not check(at is not None, "the window is on the screen"):
        run.end(1)
        return
    # (Without a window manager a minimised window stays on the X screen:
    # the look group checks minimising through the window's own state.)
    click(session, at, MINIMISE)
    time.sleep(0.5)
    second = Launcher(session, game)
    second.end()
    check(run.wait_for("window\traised", 10), "a second launcher raises the first")
    for _ in range(30):
        if window_at(session):
            break
        time.sleep(0.1)
    at = window_at(session)
    check(at is not None, "the first window is back on the screen")
    if at is None:
        run.end(1)
        return
    check(run.proc.poll() is None and "post\tUM_UPDATE_DONE" not in "\n".join(run.lines()),
          "the download is still running")
    time.sleep(0.3)
    began = time.time()
    click(session, at, CLOSE)
    status = run.end()
    took = time.time() - began - 0.2
    check(status == 0 and took < 2.0,
          "Close during the download ends with 0 in %.2f s (%s)" % (took, status))
    with open(os.path.join(game, "launcher", "version.ini")) as f:
        check("LocalGame=1.0" in f.read(), "the interrupted update recorded nothing")


def hidden_mode(session, build_dir, server):
    game = server.install("hidden", build_dir)
    run = Launcher(session, game, "web", "test")
    seen = False
    while run.proc.poll() is None:
        seen = seen or window_at(session, visible_only=True) is not None
        time.sleep(0.1)
    status = run.end()
    check(not seen, "hidden mode shows no window")
    check(status == 0 and any(l.startswith("start\t") and "demo-game.exe" in l
                              for l in run.lines()),
          "hidden mode updates and starts the game (%s)" % status)


def dead_ends(session, build_dir, server):
    """An unusable configuration, and a game that doesn't start: each is
    said in a box, and the run fails."""
    game = server.install("badconfig", build_dir)
    ini = os.path.join(game, "launcher", "launcher.ini")
    with open(ini, newline="") as f:
        text = f.read()
    with open(ini, "w", newline="") as f:
        f.write(text.replace("PatchInfo=", "PatchInf="))
    run = Launcher(session, game, answers="ok")
    status = run.end()
    boxes = [l for l in run.lines() if l.startswith("box\tError\t")]
    check(status == 1 and len(boxes) == 1 and
          "The launcher's configuration can't be used: " in boxes[0] and
          boxes[0].endswith("launcher.ini: no PatchInfo\tok\tok"),
          "an unusable configuration is said in a box and fails (%s, %s)" % (status, boxes))
    game = server.install("nogame", build_dir)
    ini = os.path.join(game, "launcher", "launcher.ini")
    with open(ini, newline="") as f:
        text = f.read()
    with open(ini, "w", newline="") as f:
        f.write(text.replace("GameExe=demo-game.exe", "GameExe=no-such-game.exe"))
    # Hidden mode starts the game as soon as the update is done.
    run = Launcher(session, game, "web", "test", answers="ok")
    status = run.end(60)
    boxes = [l for l in run.lines() if l.startswith("box\tError\t")]
    check(status == 1 and len(boxes) == 1 and "no-such-game.exe" in boxes[0],
          "a game that doesn't start is said in a box and fails (%s, %s)" % (status, boxes))


def escape_ends_the_run(session, build_dir, server):
    game = server.install("escape", build_dir)
    run = Launcher(session, game)
    check(run.wait_for("post\tUM_UPDATE_DONE"), "the update ends")
    for _ in range(30):
        if window_at(session):
            break
        time.sleep(0.1)
    session.xdotool("key", "Escape")
    status = run.end()
    check(status == 0 and not any(l.startswith("start\t") for l in run.lines()),
          "Escape ends the run with 0 and starts nothing (%s)" % status)


def main():
    group, build_dir, wine = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    session = Session(build_dir, wine)
    try:
        {"look": look, "update": update}[group](session, build_dir)
    finally:
        session.close()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0




if __name__ == "__main__":
    sys.exit(main())
