"""npm dynalite, a DynamoDB emulator, on 127.0.0.1 for the DynamoDB tests and benchmark.

It is installed by scripts/install-deps.sh into tests/fakes/node/node_modules. It checks that
every request carries a Signature Version 4 authorization of the right form. Tables are made
and filled with botocore, as any DynamoDB client would.
"""

import pathlib
import subprocess
import time

import botocore.config
import botocore.session

from storage_fakes import NODE_BIN, free_port, stop, wait_for_port

KEY_ID = "AKIDDYNALITE"
SECRET = "dynalite/secret+key"
REGION = "us-east-1"


class Dynalite:
    def __init__(self, workdir):
        self.port = free_port()
        self.logfile = open(pathlib.Path(workdir) / "dynalite.log", "w", encoding="utf-8")
        self.process = subprocess.Popen(
            [str(NODE_BIN / "dynalite"), "--host", "127.0.0.1", "--port", str(self.port),
             "--createTableMs", "0", "--deleteTableMs", "0", "--updateTableMs", "0"],
            stdout=self.logfile, stderr=subprocess.STDOUT)
        wait_for_port(self.port, self.process, what="dynalite")
        self.endpoint = "http://127.0.0.1:%d" % self.port
        self.client = botocore.session.get_session().create_client(
            "dynamodb", region_name=REGION, endpoint_url=self.endpoint, aws_access_key_id=KEY_ID,
            aws_secret_access_key=SECRET, config=botocore.config.Config(retries={"max_attempts": 1}))

    def table(self, name, hash_key, hash_type="S", range_key=None, range_type="S"):
        keys = [{"AttributeName": hash_key, "KeyType": "HASH"}]
        definitions = [{"AttributeName": hash_key, "AttributeType": hash_type}]
        if range_key:
            keys.append({"AttributeName": range_key, "KeyType": "RANGE"})
            definitions.append({"AttributeName": range_key, "AttributeType": range_type})
        self.client.create_table(TableName=name, KeySchema=keys, AttributeDefinitions=definitions,
                                 BillingMode="PAY_PER_REQUEST")
        self.wait(name, "ACTIVE")

    def wait(self, name, status):
        """Until the table has the status (None: until it is gone)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                if self.client.describe_table(TableName=name)["Table"]["TableStatus"] == status:
                    return
            except self.client.exceptions.ResourceNotFoundException:
                if status is None:
                    return
            time.sleep(0.02)
        raise RuntimeError("table %s did not become %s" % (name, status))

    def put(self, table, items):
        """Writes the items (typed attribute maps), 25 to a batch."""
        for start in range(0, len(items), 25):
            batch = {table: [{"PutRequest": {"Item": item}} for item in items[start:start + 25]]}
            while batch:
                batch = self.client.batch_write_item(RequestItems=batch).get("UnprocessedItems") or None

    def scan_pages(self, table):
        return sum(1 for _ in self.client.get_paginator("scan").paginate(TableName=table))

    def stop(self):
        stop(self.process)
        self.logfile.close()
