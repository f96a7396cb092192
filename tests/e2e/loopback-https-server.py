#!/usr/bin/env python3
"""The maker's web services as the end-to-end scenarios need them, on 127.0.0.1 over HTTPS.

Answers the version query with a newer version whose download link points back here, and serves
that installer in two halves: the second half only once the file FOLDER/release exists, so a
scenario can look at the program while a download is under way. Writes its port to FOLDER/port,
the installer's bytes to FOLDER/installer.bin and every request line to FOLDER/requests.log.
Stops by itself after a bounded time.
"""

import http.server
import json
import os
import ssl
import sys
import threading
import time

LIFETIME_SECONDS = 110
GATE_SECONDS = 60
INSTALLER_NAME = "KorvexSetup-99.1.0.exe"
INSTALLER_SIZE = 3 * 1024 * 1024 + 123


def main():
    cert, key, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    installer = os.urandom(INSTALLER_SIZE)
    with open(os.path.join(folder, "installer.bin"), "wb") as out:
        out.write(installer)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            with open(os.path.join(folder, "requests.log"), "a") as log:
                log.write(self.requestline + "\n")

        def reply(self, status, body, content_type):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            base = "https://127.0.0.1:%d" % self.server.server_port
            if self.path.startswith("/api/version/1/?app="):
                reply = {
                    "version": "99.1.0",
                    "changelog": "<h3>What is new</h3><ul><li>Faster overwriting of large files.</li>"
                                 "<li>A <a href=\"https://example.org/changes\">list of changes</a>.</li></ul>",
                    "downloadlink": base + "/files/" + INSTALLER_NAME,
                }
                self.reply(200, json.dumps(reply).encode(), "application/json")
            elif self.path == "/files/" + INSTALLER_NAME:
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(installer)))
                self.send_header("Connection", "close")
                self.end_headers()
                half = len(installer) // 2
                self.wfile.write(installer[:half])
                self.wfile.flush()
                gate = os.path.join(folder, "release")
                deadline = time.monotonic() + GATE_SECONDS
                while not os.path.exists(gate) and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.wfile.write(installer[half:])
            else:
                self.reply(404, b"not here", "text/plain")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(folder, "port.part"), "w") as out:
        out.write(str(server.server_port))
    os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
    stopper = threading.Timer(LIFETIME_SECONDS, server.shutdown)
    stopper.daemon = True
    stopper.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
