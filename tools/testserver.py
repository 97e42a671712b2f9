#!/usr/bin/env python3
"""A loopback HTTP server for the tests of the update check, the downloads and the bug-report upload.

Serves the files below its root folder and a few addresses that misbehave on purpose:
  /echo                         the request's headers, one "name: value" line each
  /redirect?to=PATH[&code=N]    a redirect (302 unless code says otherwise) to PATH
  /status?code=N                an empty reply with that status
  /slow?sec=S                   answers "late" after S seconds
  /truncated?announce=A&send=B  announces A bytes and sends only B before closing
  /drip?bytes=N&chunks=C&delay=D  N bytes in C pieces, D seconds apart
  /close/ANY                    takes the request (GET or POST) and closes the connection without a word
  /reset/ANY                    takes the request and resets the connection
  /cut/PATH                     the file PATH with no announced length, cut off after half its bytes
  /portal/ANY                   status 200 with an HTML page, as a captive portal or a proxy answers
  /loop/ANY                     (GET or POST) a redirect to its own full address, for ever
  /ring/a/ANY, /ring/b/ANY      (GET or POST) a redirect from a to b and from b back to a
  /chain/N/ANY                  (GET or POST) a redirect to /chain/N-1/ANY, and from /chain/1/ANY to /ANY:
                                N redirects to the real answer (307 for a POST, which keeps its body)
  /trickle/ANY                  (GET or POST) status line and headers a byte at a time, then a body that
                                never ends, a byte every tenth of a second, until the client goes
  POST /bugreport.php           stores the multipart parts in received/<n>/ (parts.txt lists them in order,
                                part<i>.bin holds each body) and answers with the status in
                                <root>/bugreport_status (200 when missing)
Run standalone with: testserver.py ROOT [PORT]; it prints the port it listens on.
"""
import email.parser
import email.policy
import http.server
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    root = '.'

    def log_message(self, fmt, *args):
        with open(os.path.join(self.root, 'requests.log'), 'a') as log:
            log.write('%s %s\n' % (self.command, self.path))

    def reply(self, code, body=b'', ctype='text/plain', extra=None):
        self.send_response(code)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def misbehaved(self):
        """Answers the /close/ and /reset/ addresses: nothing at all. True when it did."""
        if self.path.startswith(('/close/', '/reset/')):
            self.log_message('%s', 'unanswered')
        if self.path.startswith('/close/'):
            self.close_connection = True
            return True
        if self.path.startswith('/reset/'):
            self.reset = True
            self.close_connection = True
            return True
        return False

    reset = False

    def finish(self):
        super().finish()
        if self.reset:
            # Closed here with a zero linger, before the server's orderly shutdown could send a FIN: a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            self.connection.close()

    def detoured(self):
        """Answers the /loop/, /ring/, /chain/ and /trickle/ addresses. True when it did."""
        parts = self.path.split('/')
        keep = 307 if self.command == 'POST' else 302
        if parts[1] == 'loop':
            host = '%s:%d' % self.server.server_address[:2]
            self.reply(302, b'', extra={'Location': 'http://%s%s' % (host, self.path)})
            return True
        if parts[1] == 'ring' and len(parts) > 2 and parts[2] in ('a', 'b'):
            parts[2] = 'b' if parts[2] == 'a' else 'a'
            self.reply(keep, b'', extra={'Location': '/'.join(parts)})
            return True
        if parts[1] == 'chain' and len(parts) > 3 and parts[2].isdigit():
            n = int(parts[2])
            rest = '/'.join(parts[3:])
            self.reply(keep, b'', extra={'Location': '/chain/%d/%s' % (n - 1, rest) if n > 1 else '/' + rest})
            return True
        if parts[1] == 'trickle':
            head = b'HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml version="1.0"?>\r\n<update>'
            try:
                for i in range(len(head)):
                    self.wfile.write(head[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.01)
                while True:
                    self.wfile.write(b' ')
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
            return True
        return False

    def do_GET(self):
        if self.misbehaved() or self.detoured():
            return
        url = urllib.parse.urlparse(self.path)
        q = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        if url.path == '/echo':
            text = ''.join('%s: %s\n' % (k, v) for k, v in self.headers.items())
            return self.reply(200, text.encode('utf-8'))
        if url.path == '/redirect':
            return self.reply(int(q.get('code', 302)), b'', extra={'Location': q['to']})
        if url.path == '/status':
            return self.reply(int(q['code']), b'')
        if url.path == '/slow':
            time.sleep(float(q.get('sec', 5)))
            return self.reply(200, b'late')
        if url.path == '/truncated':
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', q['announce'])
            self.end_headers()
            self.wfile.write(b'x' * int(q['send']))
            self.wfile.flush()
            self.close_connection = True
            return
        if url.path == '/drip':
            total, chunks, delay = int(q['bytes']), int(q.get('chunks', 10)), float(q.get('delay', 0.2))
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(total))
            self.end_headers()
            sent = 0
            try:
                for i in range(chunks):
                    n = total // chunks if i < chunks - 1 else total - sent
                    self.wfile.write(b'd' * n)
                    self.wfile.flush()
                    sent += n
                    time.sleep(delay)
            except OSError:
                pass
            return
        if url.path.startswith('/portal/'):
            return self.reply(200, b'<!DOCTYPE html>\r\n<html><head><title>Sign in</title></head>'
                              b'<body><p>Sign in to use the network.</p></body></html>\r\n', 'text/html')
        cut = url.path.startswith('/cut/')
        path = os.path.normpath(os.path.join(self.root, url.path[len('/cut') if cut else 0:].lstrip('/')))
        if not path.startswith(os.path.abspath(self.root)) or not os.path.isfile(path):
            return self.reply(404, b'not found')
        if cut:
            # Without a length the reader cannot tell the early close from the end.
            with open(path, 'rb') as f:
                data = f.read()
            self.send_response(200)
            self.send_header('Content-Type', 'text/xml')
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.close_connection = True
            return
        with open(path, 'rb') as f:
            return self.reply(200, f.read(), 'application/octet-stream' if not path.endswith('.xml')
                              else 'text/xml')

    def do_POST(self):
        url = urllib.parse.urlparse(self.path)
        length = int(self.headers.get('Content-Length', 0))
        body = self.rfile.read(length)
        if self.misbehaved() or self.detoured():
            return
        if url.path != '/bugreport.php':
            return self.reply(404, b'not found')
        received = os.path.join(self.root, 'received')
        os.makedirs(received, exist_ok=True)
        folder = os.path.join(received, str(len(os.listdir(received)) + 1))
        os.makedirs(folder)
        head = ('Content-Type: %s\r\n\r\n' % self.headers['Content-Type']).encode('ascii')
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        lines = []
        for i, part in enumerate(msg.iter_parts()):
            name = part.get_param('name', header='content-disposition')
            filename = part.get_param('filename', header='content-disposition') or ''
            data = part.get_payload(decode=True) or b''
            with open(os.path.join(folder, 'part%d.bin' % i), 'wb') as f:
                f.write(data)
            lines.append('%s|%s|%s|%d' % (name, filename, part.get_content_type() if filename else '',
                                          len(data)))
        with open(os.path.join(folder, 'parts.txt'), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        for k in ('User-Agent', 'Accept', 'Accept-Language'):
            with open(os.path.join(folder, 'headers.txt'), 'a') as f:
                f.write('%s: %s\n' % (k, self.headers.get(k, '')))
        status_file = os.path.join(self.root, 'bugreport_status')
        code = int(open(status_file).read().strip()) if os.path.exists(status_file) else 200
        self.reply(code, b'OK' if code == 200 else b'failed')


def start(root, port=0):
    """Starts the server in a background thread; returns (server, port)."""
    handler = type('BoundHandler', (Handler,), {'root': os.path.abspath(root)})
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


if __name__ == '__main__':
    srv, p = start(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print(p, flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        srv.shutdown()
