"""google-cloud-cli's Firestore and Datastore emulators on 127.0.0.1 for the Google store tests.

Each runs in a process group of its own (gcloud starts a shell that starts Java), with a private
gcloud configuration in its working directory, and is filled over its REST interface as any
client would. scripts/install-deps.sh installs the packages named below.
"""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import time
import urllib.request

from storage_fakes import StartupWait, free_port

SDK = pathlib.Path("/usr/lib/google-cloud-sdk/platform")
PROJECT = "tolvo-test"
# The Firestore emulator grants every operation to this bearer token.
OWNER = "owner"

KINDS = {
    "firestore": ("cloud-firestore-emulator", "google-cloud-cli-firestore-emulator",
                  ["emulators", "firestore", "start"]),
    "datastore": ("cloud-datastore-emulator", "google-cloud-cli-datastore-emulator",
                  ["beta", "emulators", "datastore", "start", "--project=" + PROJECT, "--no-store-on-disk",
                   # Queries see every write at once, not eventually.
                   "--consistency=1.0"]),
}


def missing_emulator(kind):
    """Why the emulator cannot run here, or None."""
    folder, package, _ = KINDS[kind]
    if shutil.which("gcloud") is None:
        return "gcloud is missing: install the package google-cloud-cli (scripts/install-deps.sh)"
    if not (SDK / folder).is_dir():
        return "the %s emulator is missing: install the package %s (scripts/install-deps.sh)" % (kind, package)
    if shutil.which("java") is None:
        return "java is missing: install the package default-jre-headless (scripts/install-deps.sh)"
    return None


class EmulatorEnded(RuntimeError):
    pass


class Emulator:
    def __init__(self, kind, workdir, port=None):
        self.kind = kind
        workdir = pathlib.Path(workdir)
        # A port found free may still be taken by something else in the seconds before the JVM
        # binds it; the emulator then ends at start, and a port of our own choosing is tried again.
        for attempt in range(4):
            self._start(workdir, port or free_port())
            try:
                self.wait()
                return
            except BaseException as e:
                self.stop()
                if port or attempt == 3 or not isinstance(e, EmulatorEnded) or "Address already in use" not in self.log():
                    raise

    def _start(self, workdir, port):
        self.port = port
        self.host = "127.0.0.1:%d" % self.port
        self.base = "http://" + self.host
        env = dict(os.environ, CLOUDSDK_CONFIG=str(workdir / "gcloud-config"), CLOUDSDK_CORE_DISABLE_PROMPTS="1")
        args = ["gcloud"] + KINDS[self.kind][2] + ["--host-port=" + self.host]
        if self.kind == "datastore":
            args.append("--data-dir=" + str(workdir / "data"))
        self.logfile = open(workdir / (self.kind + ".log"), "w", encoding="utf-8")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.logfile, stderr=subprocess.STDOUT,
                                        env=env, start_new_session=True)

    def log(self):
        return pathlib.Path(self.logfile.name).read_text(encoding="utf-8", errors="replace")

    def wait(self, seconds=120):
        clock = StartupWait("the %s emulator" % self.kind, seconds)
        while not clock.over():
            if self.process.poll() is not None:
                raise EmulatorEnded("the %s emulator ended at start; see %s" % (self.kind, self.logfile.name))
            try:
                with urllib.request.urlopen(self.base + "/", timeout=1) as answer:
                    if answer.status == 200:
                        return
            except OSError:
                time.sleep(0.2)
        raise clock.failed(" on %s (see %s)" % (self.host, self.logfile.name))

    def post(self, path, body, token=OWNER):
        request = urllib.request.Request(self.base + path, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json",
                                                  "Authorization": "Bearer " + token})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.load(answer)

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        # The shell and Java below gcloud share its group; none may outlive the tests.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.logfile.close()


class Firestore(Emulator):
    def __init__(self, workdir, port=None):
        super().__init__("firestore", workdir, port)
        self.root = "projects/%s/databases/(default)/documents" % PROJECT

    def put(self, documents):
        """Writes {path: fields} (typed values as the REST interface takes them), 400 to a commit."""
        items = list(documents.items())
        for start in range(0, len(items), 400):
            writes = [{"update": {"name": self.root + "/" + path, "fields": fields}}
                      for path, fields in items[start:start + 400]]
            self.post("/v1/%s:commit" % self.root, {"writes": writes})


class Datastore(Emulator):
    def __init__(self, workdir, port=None):
        super().__init__("datastore", workdir, port)

    def put(self, entities):
        """Writes (key path, properties) pairs; a key path is [(kind, name or id), ...]."""
        for start in range(0, len(entities), 400):
            mutations = []
            for path, properties in entities[start:start + 400]:
                key = {"partitionId": {"projectId": PROJECT},
                       "path": [{"kind": kind, ("id" if isinstance(n, int) else "name"): str(n)} for kind, n in path]}
                mutations.append({"upsert": {"key": key, "properties": properties}})
            self.post("/v1/projects/%s:commit" % PROJECT, {"mode": "NON_TRANSACTIONAL", "mutations": mutations})
