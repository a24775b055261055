"""Local servers the transfer tests talk to. Prints the port it listens on, then serves until killed.

  local_servers.py http DIR        files of DIR, plus /redirect/<path> (302), /loop (endless
                                   redirects), /slow/<n> (n bytes sent in small pieces), /trickle/<path>
                                   (a file of DIR sent 1 KB every 0.05 s), /status/<code>;
                                   POST <answer>/upload.php keeps each file part of a multipart form as
                                   DIR/uploads/<field>/<file name> and answers as <answer> says: ok (200,
                                   empty), blank (200, white space), refuse (200, a text), fail (500),
                                   hang (no answer for 20 s)
  local_servers.py proxy USER PASS forwarding HTTP proxy that wants basic authentication
  local_servers.py ftp DIR USER PASS
  local_servers.py https DIR CERT KEY HTTP_BASE
                                   files of DIR over TLS, plus /to-http/<path> (302 to HTTP_BASE/<path>)
"""
import base64
import email.parser
import email.policy
import http.server
import os
import socketserver
import sys
import time
import urllib.error
import urllib.request


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    http_base = ''

    def _special(self, head):
        if self.http_base and self.path.startswith('/to-http/'):
            self.send_response(302)
            self.send_header('Location', self.http_base + '/' + self.path[len('/to-http/'):])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return True
        if self.path.startswith('/redirect/'):
            self.send_response(302)
            self.send_header('Location', '/' + self.path[len('/redirect/'):])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return True
        if self.path == '/loop':
            self.send_response(302)
            self.send_header('Location', '/loop')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return True
        if self.path.startswith('/status/'):
            self.send_response(int(self.path[len('/status/'):]))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return True
        if self.path.startswith('/trickle/'):
            name = os.path.join(os.getcwd(), self.path[len('/trickle/'):])
            with open(name, 'rb') as f:
                data = f.read()
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            if head:
                return True
            try:
                for at in range(0, len(data), 1024):
                    self.wfile.write(data[at:at + 1024])
                    self.wfile.flush()
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return True
        if self.path.startswith('/slow/'):
            size = int(self.path[len('/slow/'):])
            self.send_response(200)
            self.send_header('Content-Length', str(size))
            self.end_headers()
            if head:
                return True
            sent = 0
            try:
                while sent < size:
                    piece = min(1024, size - sent)
                    self.wfile.write(b'x' * piece)
                    self.wfile.flush()
                    sent += piece
                    time.sleep(0.01)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return True
        return False

    def do_GET(self):
        if not self._special(False):
            super().do_GET()

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        head = ('Content-Type: %s\r\n\r\n' % self.headers.get('Content-Type', '')).encode()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        if message.is_multipart():
            for part in message.iter_parts():
                field = part.get_param('name', header='content-disposition')
                name = part.get_filename()
                if not field or not name or '/' in field or '/' in name or name.startswith('.'):
                    continue
                folder = os.path.join('uploads', field)
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(part.get_payload(decode=True))
        answer = self.path.strip('/').split('/')[0]
        if answer == 'hang':
            time.sleep(20)
        status, text = {'ok': (200, b''), 'blank': (200, b' \r\n\t '), 'refuse': (200, b'not accepted'),
                        'fail': (500, b'failure')}.get(answer, (404, b''))
        self.send_response(status)
        self.send_header('Content-Length', str(len(text)))
        self.end_headers()
        self.wfile.write(text)

    def do_HEAD(self):
        if not self._special(True):
            super().do_HEAD()


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    credentials = ''

    def log_message(self, *args):
        pass

    def _forward(self, method):
        if self.headers.get('Proxy-Authorization', '') != 'Basic ' + self.credentials:
            self.send_response(407)
            self.send_header('Proxy-Authenticate', 'Basic realm="test"')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        try:
            with urllib.request.urlopen(urllib.request.Request(self.path, method=method)) as answer:
                body = answer.read()
                status = answer.status
        except urllib.error.HTTPError as e:
            body, status = b'', e.code
        self.send_response(status)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('X-Via-Test-Proxy', '1')
        self.end_headers()
        if method != 'HEAD':
            self.wfile.write(body)

    def do_GET(self):
        self._forward('GET')

    def do_HEAD(self):
        self._forward('HEAD')


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    mode = sys.argv[1]
    if mode == 'ftp':
        try:
            from pyftpdlib.authorizers import DummyAuthorizer
            from pyftpdlib.handlers import FTPHandler
            from pyftpdlib.servers import FTPServer
        except ImportError:
            print('pyftpdlib missing', flush=True)
            sys.exit(3)
        import logging
        logging.disable(logging.CRITICAL)
        authorizer = DummyAuthorizer()
        authorizer.add_user(sys.argv[3], sys.argv[4], sys.argv[2], perm='elr')
        FTPHandler.authorizer = authorizer
        server = FTPServer(('127.0.0.1', 0), FTPHandler)
        print(server.address[1], flush=True)
        server.serve_forever()
        return
    if mode == 'proxy':
        ProxyHandler.credentials = base64.b64encode(
            ('%s:%s' % (sys.argv[2], sys.argv[3])).encode()).decode()
        server = Server(('127.0.0.1', 0), ProxyHandler)
    elif mode == 'https':
        import ssl
        os.chdir(sys.argv[2])
        Handler.http_base = sys.argv[5]
        server = Server(('127.0.0.1', 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    else:
        os.chdir(sys.argv[2])
        server = Server(('127.0.0.1', 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
