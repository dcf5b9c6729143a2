"""Repositories made with `git` for the tests, every date fixed so that the ids are too."""
import os
import subprocess


class Repo:
    def __init__(self, path, home, object_format="sha1"):
        self.path = str(path)
        os.makedirs(self.path, exist_ok=True)
        self.env = {**os.environ, "HOME": str(home), "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull,
                    "LC_ALL": "C"}
        self.git("init", "-q", "-b", "main", "--object-format=" + object_format)

    def git(self, *args, date="2024-01-01T00:00:00+00:00", author=("Ann Lee", "ann@example.org"), input=None):
        env = {**self.env, "GIT_AUTHOR_NAME": author[0], "GIT_AUTHOR_EMAIL": author[1],
               "GIT_COMMITTER_NAME": "Cy Kit", "GIT_COMMITTER_EMAIL": "cy@example.org",
               "GIT_AUTHOR_DATE": date, "GIT_COMMITTER_DATE": date}
        done = subprocess.run(["git", "-C", self.path, *args], env=env, input=input, capture_output=True, check=True)
        return done.stdout.decode().strip()

    def write(self, name, content):
        path = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content.encode() if isinstance(content, str) else content)

    def commit(self, message, date, author=("Ann Lee", "ann@example.org"), files=None):
        for name, content in (files or {}).items():
            self.write(name, content)
        self.git("add", "-A")
        self.git("commit", "-q", "--allow-empty", "--cleanup=verbatim", "-m", message, date=date, author=author)
        return self.git("rev-parse", "HEAD")

    def hold_objects(self, count=20000):
        """Adds `count` blobs that no commit reaches: a repository that holds that many objects
        counts as one whose trees may be large enough to list in several runs at once."""
        self.git("fast-import", "--quiet", input="".join(f"blob\ndata 6\n{n:06d}\n" for n in range(count)).encode())
