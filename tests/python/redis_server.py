"""A throwaway redis-server for the tests and benchmarks: started on 127.0.0.1 and a free port in a
temporary folder, with nothing saved (--save '' --appendonly no), stopped and removed after. With
`tls=True` it also listens with TLS on a second port, its certificate signed by a test authority
(ca.pem in the folder) for the name localhost only, so that a client reaching it as 127.0.0.1 must
refuse it."""

import os
import shutil
import socket
import subprocess
import tempfile
import time
from ports import free_port


def encode(*args):
    """A command as RESP: an array of bulk strings (texts are sent as UTF-8)."""
    out = b"*%d\r\n" % len(args)
    for a in args:
        a = a if isinstance(a, bytes) else str(a).encode()
        out += b"$%d\r\n%s\r\n" % (len(a), a)
    return out


class Client:
    """A bare RESP client, enough to fill a database: each reply's first line, or its bulk string."""

    def __init__(self, port, password=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.file = self.sock.makefile("rb")
        if password is not None:
            self.call("AUTH", password)

    def call(self, *args):
        self.sock.sendall(encode(*args))
        return self.reply()

    def reply(self):
        line = self.file.readline()
        if line.startswith(b"-"):
            raise RuntimeError(line[1:].strip().decode())
        if line.startswith(b"$"):
            size = int(line[1:])
            return None if size < 0 else self.file.read(size + 2)[:-2]
        if line.startswith(b"*"):
            return [self.reply() for _ in range(int(line[1:]))]
        return line[1:].strip()

    def close(self):
        self.file.close()
        self.sock.close()


class Server:
    def __init__(self, password=None, tls=False, port=None):
        self.dir = tempfile.mkdtemp(prefix="tolvo-redis-")
        self.password = password
        self.port = port or free_port()
        self.tls_port = free_port() if tls else None
        self.ca = os.path.join(self.dir, "ca.pem") if tls else None
        self.process = None

    def _make_certificates(self):
        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=self.dir)
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=tolvo test authority")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
        with open(os.path.join(self.dir, "ext.cnf"), "w") as f:
            f.write("subjectAltName=DNS:localhost\n")
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.crt", "-days", "2", "-extfile", "ext.cnf")

    def start(self):
        argv = ["redis-server", "--bind", "127.0.0.1", "--port", str(self.port), "--save", "",
                "--appendonly", "no", "--dir", self.dir, "--daemonize", "no", "--logfile", "server.log"]
        if self.password is not None:
            argv += ["--requirepass", self.password]
        if self.tls_port:
            if not os.path.exists(os.path.join(self.dir, "server.crt")):
                self._make_certificates()
            argv += ["--tls-port", str(self.tls_port), "--tls-cert-file", "server.crt", "--tls-key-file",
                     "server.key", "--tls-ca-cert-file", "ca.pem", "--tls-auth-clients", "no"]
        self.process = subprocess.Popen(argv, cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                c = Client(self.port, self.password)
                c.call("PING")
                c.close()
                return self
            except (OSError, RuntimeError):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("redis-server did not start")
                time.sleep(0.05)

    def kill(self):
        """Ends the server at once, keeping its folder so that it can start again on the same ports."""
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None

    def stop(self):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def client(self, database=0):
        c = Client(self.port, self.password)
        if database:
            c.call("SELECT", database)
        return c

    def url(self, database=0, scheme="redis", host="127.0.0.1", login=True):
        port = self.tls_port if scheme == "rediss" else self.port
        auth = f":{self.password}@" if self.password is not None and login else ""
        return f"{scheme}://{auth}{host}:{port}" + (f"/{database}" if database else "")


def started(**options):
    server = Server(**options)
    return server.start()
