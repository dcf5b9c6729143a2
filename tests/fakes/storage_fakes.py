"""Starting the storage fakes of the object-store tests on 127.0.0.1, and filling them.

The GCS fake is ours (bucket_fake.py), and it also speaks S3 with Signature Version 4
checked. S3 is also npm s3rver, a fuller emulator that checks the access key id but not
the signature itself; Azure Blob Storage is npm azurite (it checks Shared Key for its
published devstoreaccount1 key). Both are installed by scripts/install-deps.sh into
tests/fakes/node/node_modules.
"""

import base64
import datetime
import hashlib
import hmac
import http.client
import json
import os
import pathlib
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request

HERE = pathlib.Path(__file__).resolve().parent
# The servers of the other tests take their ports from the same picker.
sys.path.insert(0, str(HERE.parent / "python"))
from ports import free_port  # noqa: E402
NODE_BIN = HERE / "node" / "node_modules" / ".bin"

AZURITE_ACCOUNT = "devstoreaccount1"
AZURITE_KEY = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw=="


class StartupWait:
    """How long a server or emulator may take to come up: SECONDS on an idle machine, longer in
    proportion to the load while it waits (pytest's workers start their own servers at once, and a
    JVM on two loaded cores may need minutes), so that a slow start never fails a run; when it
    truly does not come up, `failed` says what was waited for and how long."""

    # However loaded the machine, a server that has not come up in this many times its idle
    # allowance is taken as not coming up at all.
    MOST = 6

    def __init__(self, what, seconds):
        self.what = what
        self.seconds = seconds
        self.start = time.monotonic()

    @staticmethod
    def load():
        cores = os.cpu_count() or 1
        return os.getloadavg()[0], cores

    def allowed(self):
        load, cores = self.load()
        return self.seconds * min(self.MOST, max(1.0, load / cores))

    def waited(self):
        return time.monotonic() - self.start

    def over(self):
        return self.waited() > self.allowed()

    def failed(self, detail=""):
        load, cores = self.load()
        return RuntimeError("%s did not answer%s after %.0f s (allowed %.0f s at load %.1f on %d cores)"
                            % (self.what, detail, self.waited(), self.allowed(), load, cores))


def wait_for_port(port, process, seconds=120, what="the fake"):
    clock = StartupWait(what, seconds)
    while not clock.over():
        if process.poll() is not None:
            raise RuntimeError("%s ended at start" % what)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.1)
    raise clock.failed(" on port %d" % port)


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class BucketFake:
    def __init__(self, spec, workdir):
        path = pathlib.Path(workdir) / "bucket_spec.json"
        path.write_text(json.dumps(spec), encoding="utf-8")
        self.process = subprocess.Popen([sys.executable, str(HERE / "bucket_fake.py"), str(path)],
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())
        self.endpoint = "http://127.0.0.1:%d" % self.port

    def log(self):
        with urllib.request.urlopen(self.endpoint + "/_log") as answer:
            return json.load(answer)

    def reset(self):
        urllib.request.urlopen(urllib.request.Request(self.endpoint + "/_reset", method="POST")).close()

    def stop(self):
        stop(self.process)


class S3Fake:
    """s3rver over a data folder written directly in its own layout (one file per object)."""

    def __init__(self, workdir, buckets):
        self.root = pathlib.Path(workdir) / "s3"
        for bucket, objects in buckets.items():
            for key, data in objects.items():
                path = self.root / bucket / (key + "._S3rver_object")
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
        self.port = free_port()
        self.logfile = open(pathlib.Path(workdir) / "s3rver.log", "w+", encoding="utf-8")
        self.process = subprocess.Popen(
            [str(NODE_BIN / "s3rver"), "-d", str(self.root), "-a", "127.0.0.1", "-p", str(self.port),
             "--no-vhost-buckets"],
            stdout=self.logfile, stderr=subprocess.STDOUT,
            # Its continuation tokens use DES, which OpenSSL 3 keeps in the legacy provider.
            env=os.environ | {"NODE_OPTIONS": "--openssl-legacy-provider"})
        wait_for_port(self.port, self.process, what="s3rver")
        self.endpoint = "http://127.0.0.1:%d" % self.port

    def log(self):
        self.logfile.flush()
        return pathlib.Path(self.logfile.name).read_text(encoding="utf-8", errors="replace")

    def stop(self):
        stop(self.process)
        self.logfile.close()


def shared_key_headers(method, url, body=b"", extra=None):
    """The headers of a request signed with azurite's key, for filling it."""
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%a, %d %b %Y %H:%M:%S GMT")
    headers = {"x-ms-date": date, "x-ms-version": "2020-10-02"} | (extra or {})
    parts = urllib.parse.urlsplit(url)
    resource = "/" + AZURITE_ACCOUNT + parts.path
    for name, value in sorted(urllib.parse.parse_qsl(parts.query, keep_blank_values=True)):
        resource += "\n%s:%s" % (name, value)
    canonical_headers = "".join("%s:%s\n" % (k, v) for k, v in sorted(headers.items()) if k.startswith("x-ms-"))
    length = str(len(body)) if body else ""
    content_type = headers.get("Content-Type", "")
    to_sign = "\n".join([method, "", "", length, "", content_type, "", "", "", "", "", ""]) + "\n"
    to_sign += canonical_headers + resource
    mac = hmac.new(base64.b64decode(AZURITE_KEY), to_sign.encode("utf-8"), hashlib.sha256).digest()
    headers["Authorization"] = "SharedKey %s:%s" % (AZURITE_ACCOUNT, base64.b64encode(mac).decode())
    return headers


def account_sas(permissions="rl"):
    """An account shared access signature for azurite's blob service, of version 2020-10-02."""
    fields = {"sv": "2020-10-02", "ss": "b", "srt": "sco", "sp": permissions, "se": "2099-01-01T00:00:00Z",
              "spr": "https,http"}
    to_sign = "\n".join([AZURITE_ACCOUNT, fields["sp"], fields["ss"], fields["srt"], "", fields["se"], "",
                         fields["spr"], fields["sv"]]) + "\n"
    mac = hmac.new(base64.b64decode(AZURITE_KEY), to_sign.encode("utf-8"), hashlib.sha256).digest()
    fields["sig"] = base64.b64encode(mac).decode()
    return urllib.parse.urlencode(fields)


class AzureFake:
    def __init__(self, workdir, containers):
        self.port = free_port()
        location = pathlib.Path(workdir) / "azurite"
        location.mkdir(parents=True, exist_ok=True)
        self.debug_path = location / "debug.log"
        # Its telemetry keeps a folder in the temporary folder: this one's, not the user's.
        scratch = location / "tmp"
        scratch.mkdir(exist_ok=True)
        self.process = subprocess.Popen(
            [str(NODE_BIN / "azurite-blob"), "--blobHost", "127.0.0.1", "--blobPort", str(self.port),
             "--location", str(location), "--silent", "--debug", str(self.debug_path)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=os.environ | {"TMPDIR": str(scratch)})
        wait_for_port(self.port, self.process, what="azurite")
        self.endpoint = "http://127.0.0.1:%d" % self.port
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        for container, objects in containers.items():
            self.request(connection, "PUT", "/%s/%s?restype=container" % (AZURITE_ACCOUNT, container))
            for key, data in objects.items():
                self.request(connection, "PUT", "/%s/%s/%s" % (AZURITE_ACCOUNT, container, urllib.parse.quote(key)),
                             data, {"x-ms-blob-type": "BlockBlob"})
        connection.close()

    def request(self, connection, method, path, body=b"", extra=None):
        headers = shared_key_headers(method, self.endpoint + path, body, extra)
        headers["Content-Length"] = str(len(body))
        connection.request(method, path, body=body, headers=headers)
        answer = connection.getresponse()
        answer.read()
        if answer.status >= 300:
            raise RuntimeError("azurite refused %s %s: %d" % (method, path, answer.status))

    def requests(self):
        """The request lines azurite's debug log holds so far."""
        if not self.debug_path.exists():
            return []
        text = self.debug_path.read_text(encoding="utf-8", errors="replace")
        return [line for line in text.splitlines() if "Incoming request" in line or "RequestURL" in line]

    def stop(self):
        stop(self.process)
