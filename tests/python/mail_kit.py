"""Mail fixtures written by the tests: one set of messages as a Maildir and an
mbox file, and a private dovecot serving them over IMAP on 127.0.0.1."""
import getpass
import grp
import os
import pwd
import pathlib
import shutil
import socket
import subprocess
import tempfile
import time
from ports import free_port

# (Maildir subfolder, file name, message bytes), in the order the tests read them.
MESSAGES = [
    ("cur", "1700000001.a.host:2,S", (
        b"From: Ann Example <ann@example.org>\n"
        b"To: bob@example.org\n"
        b"Subject: =?UTF-8?B?SGVsbG8=?= =?iso-8859-1?Q?_w=F6rld?=\n"
        b"Message-ID: <root@example.org>\n"
        b"Date: Tue, 3 Jun 2008 11:05:30 +0200\n"
        b"Received: from one\n"
        b"Received: from two\n"
        b"\n"
        b"First line.\n"
        b">From the archive, escaped by the mbox writer.\n")),
    ("cur", "1700000002.b.host:2,RS", (
        b"From: Bob <bob@example.org>\n"
        b"Subject: Re: Hello\n"
        b"Message-ID: <reply1@example.org>\n"
        b"In-Reply-To: <root@example.org>\n"
        b"References: <root@example.org>\n"
        b"Date: 4 Jun 2008 08:00 GMT\n"
        b"Content-Type: text/plain; charset=\"iso-8859-1\"\n"
        b"\n"
        b"Caf\xe9 au lait.\n"
        b"\n"
        b"From the kitchen, a line that is no separator.\n")),
    ("new", "1700000003.c.host", (
        b"From: Ann Example <ann@example.org>\n"
        b"Subject: Re: Re: Hello\n"
        b"Message-ID: <reply2@example.org>\n"
        b"In-Reply-To: <unknown@example.org> <reply1@example.org>\n"
        b"References: <root@example.org>\n"
        b"  <reply1@example.org>\n"
        b"Date: Thu, 1 Jan 1970 10:00 -0130\n"
        b"MIME-Version: 1.0\n"
        b"Content-Type: multipart/alternative; boundary=\"b1\"\n"
        b"\n"
        b"--b1\n"
        b"Content-Type: text/plain; charset=utf-8\n"
        b"\n"
        b"Plain part \xe2\x9c\x93\n"
        b"--b1\n"
        b"Content-Type: text/html; charset=utf-8\n"
        b"\n"
        b"<p>HTML part</p>\n"
        b"--b1--\n")),
]


def write_maildir(root):
    root = pathlib.Path(root)
    for sub in ("cur", "new", "tmp"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    for sub, name, data in MESSAGES:
        (root / sub / name).write_bytes(data)
    return root


def mbox_bytes(messages):
    """An mbox of the messages as written: a body line "From " that carries no time of day splits
    nothing, and ">From " lines read as they stand, so no line is escaped."""
    out = bytearray()
    for data in messages:
        out += b"From sender@example.org Mon Jan  1 00:00:00 2024\n"
        out += data
        out += b"\n"
    return bytes(out)


def write_mbox(path):
    path = pathlib.Path(path)
    path.write_bytes(mbox_bytes([data for _, _, data in MESSAGES]))
    return path


def make_certificates(directory):
    """A test CA and a certificate it signs for 127.0.0.1 and localhost."""
    d = pathlib.Path(directory)
    run = lambda *args: subprocess.run(args, check=True, capture_output=True, cwd=d)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tolvo test CA",
        "-keyout", "ca.key", "-out", "ca.pem")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key",
        "-out", "server.csr")
    (d / "ext.cnf").write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem")
    return d / "ca.pem"


class Dovecot:
    """dovecot with a private configuration in `directory`: one user whose
    INBOX is a copy of the Maildir fixture, plain IMAP and IMAPS ports."""

    USER = "tester"
    PASSWORD = 'p"w\\rd-s3cret'

    def __init__(self):
        # Not under pytest's own temporary folder: the mail processes run as
        # an unprivileged user, who must reach the mail from /tmp.
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="tolvo-dovecot-"))
        self.dir.chmod(0o755)
        self.ca = make_certificates(self.dir)
        self.port = free_port()
        self.tls_port = free_port()
        mail = self.dir / "mail" / self.USER
        write_maildir(mail)
        archive = mail / ".Sent Items"
        for sub in ("cur", "new", "tmp"):
            (archive / sub).mkdir(parents=True)
        # Bytes that are not UTF-8, and no charset declared for them.
        (archive / "cur" / "1700000009.d.host:2,S").write_bytes(b"Subject: undeclared\n\ncaf\xe9\n")
        (self.dir / "passwd").write_text(f"{self.USER}:{{PLAIN}}{self.PASSWORD}\n")
        user = getpass.getuser()
        root = os.getuid() == 0
        # dovecot never reads mail as root.
        uid, gid = (pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid) if root else (os.getuid(), os.getgid())
        for path in [self.dir / "mail", *(self.dir / "mail").rglob("*")]:
            os.chown(path, uid, gid)
        config = self.dir / "dovecot.conf"
        config.write_text(f"""
base_dir = {self.dir}/run
state_dir = {self.dir}/state
log_path = {self.dir}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <{self.dir}/server.pem
ssl_key = <{self.dir}/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login
default_internal_user = {"dovecot" if root else user}
default_login_user = {"dovenull" if root else user}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {self.dir}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={self.dir}/mail/%u
}}
mail_location = maildir:{self.dir}/mail/%u:LAYOUT=maildir++
service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.port}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {self.tls_port}
    ssl = yes
  }}
}}
service anvil {{
  chroot =
}}
""")
        self.config = config
        self.start()

    def start(self):
        """Starts the server on its ports and waits for its greeting."""
        self.process = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", str(self.config)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    if s.recv(100).startswith(b"* OK"):
                        break
            except OSError:
                pass
            if self.process.poll() is not None or time.monotonic() > deadline:
                log = (self.dir / "dovecot.log").read_text() if (self.dir / "dovecot.log").exists() else ""
                self.stop()
                raise RuntimeError("dovecot did not start: " + log)
            time.sleep(0.1)

    def halt(self):
        """Stops the server and keeps its mail, so that `start` serves it again."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def stop(self):
        self.halt()
        shutil.rmtree(self.dir, ignore_errors=True)
