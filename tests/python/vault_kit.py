"""Builds fact vaults for the tests: blobs named by `b3sum`, SHA-256 meta files, fact and state JSON, a head pinax."""
import hashlib
import json
import os
import pathlib
import subprocess
import tempfile


def blake3_hex(data):
    return subprocess.run(["b3sum", "--no-names"], input=data, capture_output=True, check=True).stdout.decode().strip()


def entry_id(n):
    """A version-7 entry id whose text sorts by n."""
    return f"0190{n:04x}-0000-7000-8000-{n:012x}"


class Vault:
    def __init__(self, path):
        self.path = pathlib.Path(path)
        self.cella = self.path / "cella"
        for sub in ("deposita", "pinakes", "pinax-locks", "tmp"):
            (self.cella / sub).mkdir(parents=True, exist_ok=True)
        self.head = None
        self.states = []  # newest last

    def put(self, data):
        if isinstance(data, str):
            data = data.encode()
        return self._place(blake3_hex(data), data)

    def put_many(self, datas):
        """The blobs, named by one run of `b3sum` over them all."""
        datas = [d.encode() if isinstance(d, str) else d for d in datas]
        with tempfile.TemporaryDirectory() as folder:
            files = []
            for i, data in enumerate(datas):
                files.append(os.path.join(folder, str(i)))
                with open(files[-1], "wb") as out:
                    out.write(data)
            names = subprocess.run(["b3sum", "--no-names", *files], capture_output=True, check=True).stdout.split()
        return [self._place(name.decode(), data) for name, data in zip(names, datas)]

    def _place(self, name, data):
        blob = self.cella / "deposita" / name
        blob.mkdir(exist_ok=True)
        (blob / "bytes").write_bytes(data)
        (blob / "meta").write_text(f"size {len(data)}\nsha256 {hashlib.sha256(data).hexdigest()}\n")
        return name

    @staticmethod
    def fact_bytes(kind, entry, body):
        return json.dumps({"type": "fact", "version": 1, "kind": kind, "entry": entry, "body": body})

    def fact(self, kind, entry, body):
        return self.put(self.fact_bytes(kind, entry, body))

    def state(self, facts, at_ns, previous="head"):
        prev = self.head if previous == "head" else previous
        name = self.put(json.dumps({"type": "state", "version": 1, "previous": prev, "added_facts": facts,
                                    "created_at_ns": at_ns}))
        self.states.append(name)
        return name

    def set_head(self, name):
        self.head = name
        (self.cella / "pinakes" / "head").write_text(name)

    def commit(self, facts, at_ns):
        name = self.state(facts, at_ns)
        self.set_head(name)
        return name

    def target(self):
        return "cv:" + str(self.path)
