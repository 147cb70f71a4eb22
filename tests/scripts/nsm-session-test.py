"""A small session manager of the test's own, speaking the published NSM API
(OSC through liblo), that runs the real standalone program three times:

1. a new session: the announce, no JACK client before the open, the open (the
   settings written beside the given path, the JACK client named after the
   client ID, the window shown), hiding and showing the window, a save, and
   SIGTERM, after which the last save is as it was;
2. the same path again, with the saved plug-in state changed in between: the
   window stays hidden as saved, and the next save holds the changed state;
3. paths that cannot be opened: errors from the protocol, never a hang.

The user's own settings file is never written. Usage: nsm-session-test.py PROGRAM
(with DISPLAY, a window manager and JACK_DEFAULT_SERVER set)."""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

import liblo

APPLICATION = "Korvale ZizozeVizuzu"
CLIENT_ID = APPLICATION + ".nKZVT"
DEADLINE = 30.0
ERR_BAD_PROJECT = -9
ERR_CREATE_FAILED = -10


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def wait_until(condition, what, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    fail(what)


class Manager:
    """The server side: every message the program sends, in order of arrival."""

    def __init__(self):
        self.server = liblo.Server()
        self.server.add_method(None, None, self.received)
        self.url = "osc.udp://127.0.0.1:%d/" % self.server.port
        self.messages = []
        self.client = None

    def received(self, path, args, types, source):
        self.messages.append((path, args))
        self.client = source

    def expect(self, path, first_argument=None):
        """The first message not yet taken with this path (and first argument)."""
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            for index, (received_path, args) in enumerate(self.messages):
                if received_path == path and (first_argument is None or args[0] == first_argument):
                    del self.messages[index]
                    return args
            self.server.recv(100)
        fail("no %s %s within %d s; received %s" % (path, first_argument or "", DEADLINE, self.messages))

    def expect_reply(self, request):
        """The program's answer to a request: ("/reply", args) or ("/error", args)."""
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            for index, (path, args) in enumerate(self.messages):
                if path in ("/reply", "/error") and args and args[0] == request:
                    del self.messages[index]
                    return path, args
            self.server.recv(100)
        fail("no answer to %s within %d s; received %s" % (request, DEADLINE, self.messages))

    def send(self, path, *args):
        self.server.send(self.client, path, *args)

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.server.recv(50)


class Program:
    def __init__(self, executable, home, manager):
        environment = dict(os.environ, HOME=home, NSM_URL=manager.url)
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([executable], env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        atexit.register(self.process.kill)  # a failed check leaves nothing running
        self.manager = manager
        self.executable = executable

    def announce(self):
        args = self.manager.expect("/nsm/server/announce")
        name, capabilities, executable, major, _minor, pid = args
        if name != APPLICATION or ":optional-gui:" not in capabilities or executable != self.executable:
            fail("announce %s" % args)
        if major != 1 or pid != self.process.pid:
            fail("announce with API %d and pid %d (the program's is %d)" % (major, pid, self.process.pid))
        self.manager.send("/reply", "/nsm/server/announce", "Welcome", "Korvale test manager", ":optional-gui:")
        self.manager.expect("/nsm/client/gui_is_hidden")

    def open(self, path):
        self.manager.send("/nsm/client/open", path, "test session", CLIENT_ID)
        return self.manager.expect_reply("/nsm/client/open")

    def save(self):
        self.manager.send("/nsm/client/save")
        path, args = self.manager.expect_reply("/nsm/client/save")
        if path != "/reply":
            fail("save answered %s %s" % (path, args))

    def terminate(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("still running 10 s after SIGTERM")
        if status != 0:
            self.log.seek(0)
            fail("exit status %d after SIGTERM:\n%s" % (status, self.log.read().decode(errors="replace")))


def jack_clients():
    ports = subprocess.run(["jack_lsp"], capture_output=True, text=True, check=True).stdout.splitlines()
    return {port.split(":")[0] for port in ports}


def window_state():
    """The program's top-level window: None, "IsViewable" or "IsUnMapped"."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    match = re.search(r"^\s*(0x[0-9a-f]+) \"%s\"" % re.escape(APPLICATION), tree, re.MULTILINE)
    if not match:
        return None
    info = subprocess.run(["xwininfo", "-id", match.group(1)], capture_output=True, text=True).stdout
    state = re.search(r"Map State: (\w+)", info)
    return state.group(1) if state else None


def expect_window(state):
    wait_until(lambda: window_state() == state, "the window is not %s (it is %s)" % (state, window_state()))


# JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits a character, lowest bits first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, encoded = text.split(".", 1)
    number = sum(JUCE_BASE64.index(c) << (6 * i) for i, c in enumerate(encoded))
    return (number & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def juce_base64_encode(data):
    number = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE_BASE64[(number >> (6 * i)) & 63] for i in range(count)))


def saved_settings(path):
    """The saved values, by name, of a settings file (JUCE's PropertiesFile form)."""
    root = ElementTree.parse(path).getroot()
    return {value.get("name"): value for value in root.iter("VALUE")}


def plugin_state_text(path):
    """The plug-in's saved state: the XML inside JUCE's binary envelope."""
    data = juce_base64_decode(saved_settings(path)["filterState"].get("val"))
    return data[8:data.index(b"\0", 8)].decode()


def replace_plugin_state_text(path, text):
    value = saved_settings(path)["filterState"].get("val")
    encoded = text.encode()
    data = juce_base64_decode(value)[:4] + len(encoded).to_bytes(4, "little") + encoded + b"\0"
    with open(path) as file:
        document = file.read()
    with open(path, "w") as file:
        file.write(document.replace(value, juce_base64_encode(data)))


def main():
    executable = sys.argv[1]
    work = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, work, True)
    home = os.path.join(work, "home")
    os.mkdir(home)
    project = os.path.join(work, "session", APPLICATION + ".nKZVT")
    os.mkdir(os.path.dirname(project))
    settings = project + ".settings"
    manager = Manager()

    # 1. A new session.
    program = Program(executable, home, manager)
    program.announce()
    manager.drain(1.0)
    if any(APPLICATION in client for client in jack_clients()):
        fail("a JACK client before the open: %s" % jack_clients())
    path, args = program.open(project)
    if path != "/reply":
        fail("open answered %s %s" % (path, args))
    manager.expect("/nsm/client/gui_is_shown")
    if not os.path.isfile(settings):
        fail("nothing was created at %s" % settings)
    wait_until(lambda: CLIENT_ID in jack_clients(), "no JACK client %s: %s" % (CLIENT_ID, jack_clients()))
    if APPLICATION in jack_clients():
        fail("a JACK client under the product's name besides the client ID's")
    expect_window("IsViewable")

    manager.send("/nsm/client/hide_optional_gui")
    manager.expect("/nsm/client/gui_is_hidden")
    expect_window("IsUnMapped")
    manager.send("/nsm/client/show_optional_gui")
    manager.expect("/nsm/client/gui_is_shown")
    expect_window("IsViewable")
    manager.send("/nsm/client/hide_optional_gui")
    manager.expect("/nsm/client/gui_is_hidden")

    program.save()
    values = saved_settings(settings)
    devices = ElementTree.fromstring(values["audioSetup"].get("val"))
    if values["windowVisible"].get("val") != "0" or devices.get("deviceType") != "JACK":
        fail("the save holds %s" % {name: value.attrib for name, value in values.items()})
    state = plugin_state_text(settings)
    saved = open(settings, "rb").read()

    # After the save the window is shown again; SIGTERM must not save that.
    manager.send("/nsm/client/show_optional_gui")
    manager.expect("/nsm/client/gui_is_shown")
    program.terminate()
    if open(settings, "rb").read() != saved:
        fail("SIGTERM changed the last save")

    # 2. The same path again, with a changed plug-in state in the saved settings.
    changed = re.sub(r'\bvolume="[^"]*"', 'volume="0.2500"', state)
    if changed == state:
        fail("no volume to change in the saved plug-in state: %s" % state)
    replace_plugin_state_text(settings, changed)
    program = Program(executable, home, manager)
    program.announce()
    path, args = program.open(project)
    if path != "/reply":
        fail("the second open answered %s %s" % (path, args))
    wait_until(lambda: CLIENT_ID in jack_clients(), "no JACK client %s the second time" % CLIENT_ID)
    manager.drain(1.0)
    if any(path == "/nsm/client/gui_is_shown" for path, _ in manager.messages):
        fail("the window was shown although the session saved it hidden")
    if window_state() == "IsViewable":
        fail("the window is mapped although the session saved it hidden")
    program.save()
    if 'volume="0.2500"' not in plugin_state_text(settings):
        fail("the saved plug-in state was not restored: %s" % plugin_state_text(settings))
    program.terminate()

    # 3. Paths that cannot be opened: under a regular file, and a file that is not a settings file.
    blocker = os.path.join(work, "a-file")
    open(blocker, "w").close()
    damaged = os.path.join(work, "session", "damaged")
    with open(damaged + ".settings", "w") as file:
        file.write("not a settings file")
    program = Program(executable, home, manager)
    program.announce()
    for project_path, code in ((os.path.join(blocker, "client"), ERR_CREATE_FAILED), (damaged, ERR_BAD_PROJECT)):
        path, args = program.open(project_path)
        if path != "/error" or args[1] != code:
            fail("opening %s answered %s %s, not error %d" % (project_path, path, args, code))
    if any(APPLICATION in client for client in jack_clients()):
        fail("a JACK client although nothing could be opened: %s" % jack_clients())
    program.terminate()

    user_settings = os.path.join(home, ".config", APPLICATION + ".settings")
    if os.path.exists(user_settings):
        fail("the user's own settings file was written under session management")
    print("NSM session: announce, open, show/hide, save, SIGTERM, reopen and errors as the API says")


main()
