"""Loopback HTTPS server for the update tests.

Usage: https_fixture.py CERT KEY ROOT. Listens on 127.0.0.1 at a free port and prints the port on
its first line. Routes:
  /status/<code>        that status and an empty body
  /json/<name>          ROOT/<name>, only to a request that accepts application/json (else 406)
  /files/<name>         ROOT/<name> with its Content-Length
  /chunked/<name>       ROOT/<name> in chunks, no Content-Length
  /truncated/<name>     announces ROOT/<name>'s length, sends half, closes
  /slow                 headers, then nothing for 30 s, then closes
  /announce/<n>         announces a body of <n> bytes, then sends nothing for 30 s, then closes
  /stalled/<name>       announces ROOT/<name>'s length, sends half, then nothing for 30 s, then
                        closes
  /redirect?to=<url>    302 to <url>
"""

import os
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def read(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def send_body(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/", 1)
        route, rest = parts[0], parts[1] if len(parts) > 1 else ""
        try:
            if route == "status":
                self.send_response(int(rest))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif route == "json":
                if self.headers.get("Accept") != "application/json":
                    self.send_body(406, b"")
                else:
                    self.send_body(200, self.read(rest), "application/json")
            elif route == "files":
                self.send_body(200, self.read(rest))
            elif route == "chunked":
                body = self.read(rest)
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(0, len(body), 1000):
                    chunk = body[i : i + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.write(b"0\r\n\r\n")
            elif route == "truncated":
                body = self.read(rest)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
            elif route == "stalled":
                body = self.read(rest)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                time.sleep(30)
                self.close_connection = True
            elif route == "slow":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
                time.sleep(30)
                self.close_connection = True
            elif route == "announce":
                self.send_response(200)
                self.send_header("Content-Length", rest)
                self.end_headers()
                self.wfile.flush()
                time.sleep(30)
                self.close_connection = True
            elif route == "redirect":
                target = urllib.parse.parse_qs(url.query)["to"][0]
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_body(404, b"")
        except (BrokenPipeError, ConnectionResetError):
            pass
        except FileNotFoundError:
            self.send_body(404, b"")


def main():
    cert, key, root = sys.argv[1:4]
    Handler.root = root
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
