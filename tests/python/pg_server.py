"""A throwaway PostgreSQL server for the tests: a cluster made by initdb in a temporary folder, run by
pg_ctl on 127.0.0.1 and a free port with its socket in that folder, and removed after. Its one database
"tlsdb" takes only TLS connections (a test authority signs the server's certificate)."""

import glob
import os
import shutil
import subprocess
import tempfile
from ports import free_port as _free_port

USER = "tolvo"
PASSWORD = "pw-Zq7!vault"


def _binaries():
    """The folder of initdb and pg_ctl, or None when PostgreSQL's server programs are not installed."""
    for folder in sorted(glob.glob("/usr/lib/postgresql/*/bin"), reverse=True):
        if os.access(os.path.join(folder, "initdb"), os.X_OK) and os.access(os.path.join(folder, "pg_ctl"), os.X_OK):
            return folder
    found = shutil.which("initdb")
    if found and shutil.which("pg_ctl"):
        return os.path.dirname(os.path.realpath(found))
    return None


class Server:
    def __init__(self):
        self.bin = _binaries()
        self.dir = tempfile.mkdtemp(prefix="tolvo-pg-")
        self.data = os.path.join(self.dir, "data")
        self.port = _free_port()
        # The server refuses to run as root: as root, it runs as the postgres user (or nobody).
        self.as_user = []
        if os.geteuid() == 0:
            runner = "postgres"
            try:
                import pwd
                pwd.getpwnam(runner)
            except KeyError:
                runner = "nobody"
            shutil.chown(self.dir, runner)
            self.as_user = ["runuser", "-u", runner, "--"]
        os.chmod(self.dir, 0o755)

    def _run(self, *args, **kw):
        return subprocess.run(self.as_user + list(args), check=True, capture_output=True, text=True, **kw)

    def _make_certificates(self):
        """A test authority (ca.pem) and the server's certificate for 127.0.0.1 and localhost, signed by it."""
        d = self.dir
        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=d)
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=tolvo test authority")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
        with open(os.path.join(d, "ext.cnf"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.crt", "-days", "2", "-extfile", "ext.cnf")
        for name in ("server.key", "server.crt"):
            os.chmod(os.path.join(d, name), 0o600)
            if self.as_user:
                shutil.chown(os.path.join(d, name), self.as_user[2])
        self.ca = os.path.join(d, "ca.pem")

    def start(self):
        pwfile = os.path.join(self.dir, "pw")
        with open(pwfile, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(pwfile, 0o644)
        self._run(os.path.join(self.bin, "initdb"), "-D", self.data, "-U", USER, "--auth=scram-sha-256",
                  "--pwfile=" + pwfile, "-E", "UTF8", "--locale=C", "--no-sync")
        self._make_certificates()
        with open(os.path.join(self.data, "pg_hba.conf"), "w") as f:
            f.write("local all all scram-sha-256\n"
                    "hostnossl tlsdb all 127.0.0.1/32 reject\n"
                    "host all all 127.0.0.1/32 scram-sha-256\n")
        return self.resume()

    def resume(self):
        """Starts the server on its cluster and port (again, after `halt`)."""
        options = (f"-c listen_addresses=127.0.0.1 -p {self.port} -k {self.dir} -c fsync=off -c ssl=on "
                   f"-c ssl_cert_file={self.dir}/server.crt -c ssl_key_file={self.dir}/server.key")
        self._run(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-o", options, "-w", "-s",
                  "-l", os.path.join(self.dir, "log"), "start")
        return self

    def halt(self):
        """Stops the server at once, keeping its cluster so that `resume` starts it again."""
        self._run(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "-w", "-s", "stop")

    def postmaster_pid(self):
        """The process id of the running server's postmaster, from its cluster's pid file."""
        with open(os.path.join(self.data, "postmaster.pid"), encoding="utf-8") as f:
            return int(f.readline())

    def stop(self):
        if self.bin and os.path.isdir(self.data):
            subprocess.run(self.as_user + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate",
                                           "-s", "stop"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def url(self, database, **options):
        """The URI of a database on the loopback port, with the test user's password."""
        query = "&".join(f"{k}={v}" for k, v in options.items())
        return f"postgresql://{USER}:{PASSWORD}@127.0.0.1:{self.port}/{database}" + ("?" + query if query else "")

    def psql(self, database, sql):
        """Runs SQL in a database as the test user (as superuser), stopping at the first error."""
        env = dict(os.environ, PGPASSWORD=PASSWORD)
        done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", str(self.port),
                               "-U", USER, "-d", database], input=sql, text=True, capture_output=True, env=env)
        if done.returncode != 0:
            raise RuntimeError("psql failed: " + done.stderr)

    def query(self, database, sql):
        """The rows of one statement as psql prints them unaligned, one line a row."""
        env = dict(os.environ, PGPASSWORD=PASSWORD)
        done = subprocess.run(["psql", "-X", "-A", "-t", "-h", "127.0.0.1", "-p", str(self.port), "-U", USER,
                               "-d", database, "-c", sql], text=True, capture_output=True, env=env, check=True)
        return done.stdout.splitlines()

    def session(self, database):
        """A psql session held open on the database, for a test that runs many statements."""
        return Session(self, database)

    def create_database(self, name, sql=""):
        self.psql("postgres", f'CREATE DATABASE "{name}"')
        if sql:
            self.psql(name, sql)


class Session:
    """One psql kept running on a database as the test user: each statement is run in it at once,
    with no program started and no connection made for it. A context manager: it ends with its
    block."""

    _END = "--tolvo-session-end--"

    def __init__(self, server, database):
        self._psql = subprocess.Popen(
            ["psql", "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=0", "-h", "127.0.0.1", "-p", str(server.port),
             "-U", USER, "-d", database], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, env=dict(os.environ, PGPASSWORD=PASSWORD))

    def query(self, sql):
        """The rows of one statement as psql prints them unaligned, one line a row; a failed
        statement raises with psql's message."""
        self._psql.stdin.write(f"{sql.rstrip().rstrip(';')};\n\\echo {self._END} :ERROR\n")
        self._psql.stdin.flush()
        lines = []
        for line in self._psql.stdout:
            if line.startswith(self._END):
                if line.split()[-1] != "false":
                    raise RuntimeError("psql failed: " + "".join(lines))
                return [row.rstrip("\n") for row in lines]
            lines.append(line)
        raise RuntimeError("psql ended: " + "".join(lines))

    def close(self):
        self._psql.stdin.close()
        self._psql.wait(timeout=30)
        self._psql.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def started_server():
    """A started server; a missing PostgreSQL fails the test, since scripts/install-deps.sh
    installs it and a skip would hide a whole family's tests."""
    import pytest
    if _binaries() is None or shutil.which("psql") is None:
        pytest.fail("PostgreSQL's initdb, pg_ctl and psql are not installed "
                    "(scripts/install-deps.sh installs them)")
    if shutil.which("openssl") is None:
        pytest.fail("openssl makes the test authority (scripts/install-deps.sh installs it)")
    server = Server()
    try:
        return server.start()
    except BaseException:
        server.stop()
        raise
