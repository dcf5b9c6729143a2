"""The fake `gh` and `glab` clients of tests/fakes for the forge tests: a fixture file of routes,
the environment that names the fake, and the log of the requests it was given."""
import base64
import json
import pathlib

FAKES = pathlib.Path(__file__).resolve().parent.parent / "fakes"


def b64_lines(data, width=60):
    """Contents as the forges send them: base64 in lines."""
    text = base64.b64encode(data.encode() if isinstance(data, str) else data).decode()
    return "\n".join(text[i:i + width] for i in range(0, len(text), width)) + "\n"


def silent_client(directory, monkeypatch, variable):
    """A client that never answers, named by `variable`, under a limit of 1 s; its path."""
    silent = directory / "silent_client"
    silent.write_text("#!/bin/sh\nexec sleep 60\n")
    silent.chmod(0o755)
    monkeypatch.setenv(variable, str(silent))
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
    return silent


class Forge:
    """One fake client: `routes` and `errors` as forge_cli.py reads them."""

    def __init__(self, directory, monkeypatch, variable, client, routes, errors=None):
        self.fixture = directory / "fixture.json"
        self.log = directory / "requests.log"
        self.routes = routes
        self.errors = errors or {}
        self.write()
        self.log.write_text("")
        monkeypatch.setenv(variable, str(FAKES / client))
        monkeypatch.setenv("FAKE_FORGE_FIXTURE", str(self.fixture))
        monkeypatch.setenv("FAKE_FORGE_LOG", str(self.log))

    def write(self):
        self.fixture.write_text(json.dumps({"routes": self.routes, "errors": self.errors}))

    def requests(self):
        """The paths asked for since the last call, in order."""
        lines = self.log.read_text().splitlines()
        self.log.write_text("")
        return [json.loads(line)[1] for line in lines]
