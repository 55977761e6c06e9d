"""What guards the console's writes and its door: POST /write refused unless the gateway allows
writes and the request comes from a connected page of the console's own origin with its token,
and basic authentication on every request with --web-password-file. A refused write must leave
the controller's value and the serial line alone."""

import os
import re
import subprocess

import mbap
from console_browser import browser, safely
from console_lab import WebSocket, basic, console_page, get, post_write, start_console, until
from console_writes import WRITE_IDS, present
from selenium.webdriver.common.by import By

HELD = 4196  # D100, as the simulator starts


def check_page_files(c, port):
    """Every script and style sheet the page names is served by the program: one left out of
    the files built in would leave a view dead."""
    page = get(port)
    named = re.findall(rb'(?:src|href)="([^":#]+)"', page[2] if page else b"")
    missing = {}
    for path in named:
        got = get(port, "/" + path.decode().lstrip("/"))
        if not got or got[0] != 200 or not got[2]:
            missing[path.decode()] = got and got[0]
    c.found("the page's own files", f"{len(named)} named: {b' '.join(named).decode()}")
    c.expect("the page's own files", page and len(named) >= 3 and not missing,
             f"not served: {missing}")

GOOD_TOKEN, WRONG_TOKEN = "the page's", "0" * 32
# (name, the gateway's options, token, Origin ("same": the console's own), status expected)
WRITE_ROWS = [
    ("no --web-writes", [], GOOD_TOKEN, "same", 403),
    ("--web-writes --read-only", ["--web-writes", "--read-only"], GOOD_TOKEN, "same", 403),
    ("--web-writes, no token", ["--web-writes"], None, "same", 403),
    ("--web-writes, a wrong token", ["--web-writes"], WRONG_TOKEN, "same", 403),
    ("--web-writes, a foreign Origin", ["--web-writes"], GOOD_TOKEN, "http://evil.example", 403),
    # The same request allowed: the refusals above are for their reason, not a request malformed.
    ("--web-writes, the page's token", ["--web-writes"], GOOD_TOKEN, "same", 200),
]
ITEM, WRITTEN = "D100=777", 777


def line_requests(port, headers=()):
    """The requests the gateway has sent on its line so far, from a "line" message."""
    ws = WebSocket(port, headers=headers)
    try:
        line = ws.messages_until(lambda m: m.get("type") == "line", 5) if ws.accepted else None
    finally:
        ws.close()
    return line and line.get("requests")


def check_write_refusals(c, lab, controller):
    for name, options, token, origin, want in WRITE_ROWS:
        name = f"POST /write, {name}"
        gateway = start_console(lab, c.command, controller, *options, name="gateway-web-writes")
        port = gateway.web_port
        requests_before = line_requests(port)
        with console_page(port) as page:
            token = page["token"] if token == GOOD_TOKEN and page else token
            got = post_write(port, ITEM, True, token, origin)
        requests_after = line_requests(port)
        held = controller.registers(mbap.d(100), 1)[0]
        lab.stop_named("gateway-web-writes")
        answer = got and got[1] or {}
        c.found(name, f"status {got and got[0]}, {answer}; D100 holds {held}; line requests "
                      f"{requests_before} -> {requests_after}")
        if want == 403:
            c.expect(name, got and got[0] == 403 and answer.get("error") and held == HELD and
                     requests_before is not None and requests_after == requests_before,
                     "want 403 with its error, the value and the line untouched")
        else:
            c.expect(name, got and got[0] == 200 and answer.get("ok") is True and held == WRITTEN,
                     f"want {ITEM} written and read back")
        controller.set_register(mbap.d(100), HELD)


USER, SECRET = "user", "secret"
# (name, Authorization header or None, status expected)
AUTH_ROWS = [
    ("no credentials", None, 401),
    ("a wrong password", basic(USER, "secreT"), 401),
    ("an unknown user", basic("someone", SECRET), 401),
    ("the right credentials", basic(USER, SECRET), 200),
]


def password_file(lab, name, mode):
    path = lab.path(name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode), "w") as users:
        users.write(f"{USER}:{SECRET}\n")
    os.chmod(path, mode)  # whatever the umask let through
    return path


def check_password(c, lab, controller):
    """Needs the controller over Modbus TCP: a gateway that refuses to start must not hold a
    pty another gateway uses."""
    users = password_file(lab, "console-users", 0o600)
    gateway = start_console(lab, c.command, controller, "--web-password-file", users,
                            "--web-writes", name="gateway-web-password")
    port = gateway.web_port
    for name, authorization, want in AUTH_ROWS:
        headers = [authorization] if authorization else []
        page = get(port, headers=headers)
        upgrade = WebSocket(port, headers=headers)
        upgrade.close()
        with console_page(port, headers) as hello:
            written = post_write(port, "D100=4196", False, (hello or {}).get("token"),
                                 headers=headers)
        name = f"--web-password-file, {name}"
        challenge = page and page[1].get("www-authenticate", "")
        c.found(name, f"GET / {page and page[0]} ({challenge!r}), WebSocket {upgrade.status}, "
                      f"POST /write {written and written[0]}")
        c.expect(name, page and page[0] == want and upgrade.status == (
            101 if want == 200 else 401) and written and written[0] == want and (
            want == 200 or challenge.startswith("Basic ")),
            f"want {want} (WebSocket {101 if want == 200 else 401}, a Basic challenge on 401)")
    check_password_browser(c, lab, gateway, controller)
    lab.stop_named("gateway-web-password")

    name = "--web-password-file readable by others"
    loose = password_file(lab, "console-users-loose", 0o644)
    try:
        ended = subprocess.run(c.command + ["--host", controller.line, "--listen", "127.0.0.1:0",
                                            "--web", "127.0.0.1:0", "--web-password-file", loose],
                               capture_output=True, text=True, timeout=30,
                               stdin=subprocess.DEVNULL)
        code, said = ended.returncode, ended.stderr.strip()
    except subprocess.TimeoutExpired:
        code, said = None, "still running after 30 s"
    c.found(name, f"exit status {code}: {said[-300:]!r}")
    c.expect(name, code == 2 and "chmod 600" in said, "want exit status 2 naming chmod 600")


def check_password_browser(c, lab, gateway, controller):
    """Chromium given the credentials in the address: the page, its socket and a write all pass."""
    driver = browser(lab, "password")
    try:
        driver.get(f"http://{USER}:{SECRET}@127.0.0.1:{gateway.web_port}/#watch")
        name = "--web-password-file, Chromium with user:secret@"

        def text(id):
            return safely(lambda: driver.find_element(By.ID, id).get_attribute("textContent"))

        connected = until(lambda: text("status") == "connected", 15)
        items = driver.find_element(By.ID, "watch-items")
        items.clear()
        items.send_keys("D100")
        driver.find_element(By.ID, "watch-apply").click()
        value = "td.value"
        shown = until(lambda: safely(lambda: driver.find_element(
            By.CSS_SELECTOR, f'#watch-table tr[data-device="D100"] {value}').text) == str(HELD), 10)
        c.found(name, f"status {text('status')!r}, D100 shown: {bool(shown)}")
        c.expect(name, connected and shown, "want connected and D100 = 4196 watched")

        # fetch() refuses an address with credentials in it: the page's write must not use one.
        name = "--web-password-file, a write from Chromium"
        if not present(c, driver, "password", *WRITE_IDS):
            return
        driver.find_element(By.ID, "write-item").send_keys("D100=321\n")
        asked = until(lambda: driver.find_element(By.ID, "write-confirm").is_displayed(), 5)
        if asked:
            driver.find_element(By.ID, "write-yes").click()
        held = until(lambda: controller.registers(mbap.d(100), 1)[0] == 321, 5)
        c.found(name, f"dialog {bool(asked)}, result {text('write-result')!r}")
        c.expect(name, asked and held, "want D100=321 confirmed and written")
        path = lab.artifact("console-password-write.png")
        driver.save_screenshot(path)
        print(f"  screenshot: {path}", flush=True)
    finally:
        driver.quit()
        controller.set_register(mbap.d(100), HELD)
