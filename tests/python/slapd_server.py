"""A throwaway slapd for the LDAP tests: its own configuration file, an mdb database in a
temporary folder filled by slapadd, listening on 127.0.0.1 with plain LDAP on one free port and
LDAPS on another (its certificate signed by a test authority, ca.pem in the folder, for the
address 127.0.0.1 alone), stopped and removed after. Nothing of a system slapd is used."""

import atexit
import os
import shutil
import socket
import subprocess
import tempfile
import time
from ports import free_port

SLAPD = "/usr/sbin/slapd"
SLAPADD = "/usr/sbin/slapadd"
SCHEMAS = ("core", "cosine", "inetorgperson")

# No log (loglevel 0): none is read, and writing one costs slapd at each operation.
CONFIG = """\
{includes}
loglevel 0
modulepath /usr/lib/ldap
moduleload back_mdb
pidfile {dir}/slapd.pid
argsfile {dir}/slapd.args
TLSCACertificateFile {dir}/ca.pem
TLSCertificateFile {dir}/server.crt
TLSCertificateKeyFile {dir}/server.key
{frontend}

database mdb
maxsize {maxsize}
suffix "{suffix}"
rootdn "cn=admin,{suffix}"
rootpw {rootpw}
directory {dir}/db
{limits}
{access}
"""


CERTIFICATE_FILES = ("ca.pem", "server.crt", "server.key")
_certificates = None  # the folder that holds this process's certificates, once made


def _make_certificates(folder):
    """A test authority (ca.pem) and a certificate it signed for the address 127.0.0.1 alone."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=tolvo test authority")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.crt", "-days", "2", "-extfile", "ext.cnf")


class SlapdEnded(RuntimeError):
    pass


class Server:
    def __init__(self, suffix, ldif, access, limits="", rootpw="admin-pw", maxsize=16777216, frontend=""):
        """`frontend` holds directives for every database and the root DSE (its access rules)."""
        self.dir = tempfile.mkdtemp(prefix="tolvo-slapd-")
        self.suffix = suffix
        self.port = free_port()
        self.tls_port = free_port()
        self.ca = os.path.join(self.dir, "ca.pem")
        self.process = None
        includes = "\n".join(f"include /etc/ldap/schema/{name}.schema" for name in SCHEMAS)
        self.config = os.path.join(self.dir, "slapd.conf")
        with open(self.config, "w") as f:
            f.write(CONFIG.format(includes=includes, dir=self.dir, suffix=suffix, rootpw=rootpw,
                                  limits=limits, access=access, maxsize=maxsize, frontend=frontend))
        os.mkdir(os.path.join(self.dir, "db"))
        with open(os.path.join(self.dir, "data.ldif"), "w") as f:
            f.write(ldif)

    def _make_certificates(self):
        # Every server of a process serves the same authority and certificate: making the keys is
        # most of a start's work, and what a test checks of them does not tell one server's apart.
        global _certificates
        if _certificates is None:
            _certificates = tempfile.mkdtemp(prefix="tolvo-slapd-certs-")
            atexit.register(shutil.rmtree, _certificates, True)
            _make_certificates(_certificates)
        for name in CERTIFICATE_FILES:
            shutil.copy(os.path.join(_certificates, name), self.dir)
        os.chmod(os.path.join(self.dir, "server.key"), 0o600)

    def start(self):
        self._make_certificates()
        subprocess.run([SLAPADD, "-q", "-f", self.config, "-l", os.path.join(self.dir, "data.ldif")],
                       check=True, capture_output=True)
        # A free port may be taken by another test's server before slapd binds it, and slapd then
        # ends without a word: the first start tries other ports. (A restart keeps its ports.)
        for attempt in range(5):
            try:
                return self.resume()
            except SlapdEnded:
                if attempt == 4:
                    raise
                self.port, self.tls_port = free_port(), free_port()

    def resume(self):
        """Starts slapd on its database and ports (again, after `halt`)."""
        urls = f"ldap://127.0.0.1:{self.port}/ ldaps://127.0.0.1:{self.tls_port}/"
        # -d 0 keeps it in the foreground, so that it is this process's child and stopped with it.
        self.process = subprocess.Popen([SLAPD, "-d", "0", "-f", self.config, "-h", urls],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        for port in (self.port, self.tls_port):
            while True:
                if self.process.poll() is not None:
                    raise SlapdEnded("slapd ended: " + self.process.stderr.read().decode(errors="replace"))
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        self.process.kill()
                        self.process.wait()
                        raise RuntimeError("slapd did not answer")
                    time.sleep(0.05)
        return self

    def url(self, user=None, password=None, base=None, scheme="ldap", host="127.0.0.1"):
        port = self.tls_port if scheme == "ldaps" else self.port
        auth = f"{user}:{password}@" if user is not None else ""
        return f"{scheme}://{auth}{host}:{port}/{self.suffix if base is None else base}"

    def halt(self):
        """Ends slapd, keeping its database so that `resume` starts it again."""
        self.process.kill()
        self.process.wait()
        self.process.stderr.close()
        self.process = None

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)
