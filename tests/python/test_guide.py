"""Every example of docs/guide.md runs and answers what the guide shows.

The examples of remote sources are written as a user whose servers run on this machine types
them, each at its server's usual address (ADDRESSES). This test starts each server, or the
stand-in that source's own tests start, on a free port of 127.0.0.1, writes the data the page
says the server holds, and reads the page with every usual address replaced by the address of
the server it started. The credentials and settings a user keeps in the environment (and the
kubeconfig, and the gcloud and glab programs, played by the stand-ins of their own tests) are set
in the child that runs the page."""
import base64
import concurrent.futures
import contextlib
import doctest
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

import _tolvo
import age_standin
import pg_server
import redis_server
import slapd_server

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "guide.md"
FAKES = pathlib.Path(__file__).resolve().parents[1] / "fakes"
FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
KAFKA_MOCK = pathlib.Path(_tolvo.__file__).resolve().parents[1] / "fakes" / "kafka_mock"
sys.path.insert(0, str(FAKES))

import cosmos_emulator  # noqa: E402
import dynalite_server  # noqa: E402
import mail_kit  # noqa: E402
import google_emulators  # noqa: E402
import storage_fakes  # noqa: E402

# The usual address of each server the page's examples name, by the family that serves it.
ADDRESSES = {
    "postgresql": "127.0.0.1:5432",
    "redis": "127.0.0.1:6379",
    "ldap": "127.0.0.1:389",
    "imap": "localhost:993",
    "kafka": "127.0.0.1:9092",
    "neo4j": "127.0.0.1:7474",
    "memgraph": "127.0.0.1:7687",
    "falkordb": "127.0.0.1:6380",
    "neptune": "127.0.0.1:8182",
    "arangodb": "127.0.0.1:8529",
    "sparql": "127.0.0.1:3030",
    "dynamodb": "127.0.0.1:8000",
    "cosmos": "127.0.0.1:8081",
    "firestore": "127.0.0.1:8080",
    "datastore": "127.0.0.1:8085",
    "firebase": "127.0.0.1:9000",
    "s3": "127.0.0.1:4566",
    "gcs": "127.0.0.1:4443",
    "azure": "127.0.0.1:10000",
    "cloudwatch": "127.0.0.1:4599",
    "log services": "127.0.0.1:8480",
}
ADDRESS = r"\b(?:127\.0\.0\.1|localhost):\d+"

# Settings of the machine that would change what the page's examples answer.
AMBIENT = ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_CONFIG_FILE",
           "AWS_SHARED_CREDENTIALS_FILE", "TOLVO_HTTP_TIMEOUT", "SSL_CERT_DIR", "FIRESTORE_EMULATOR_HOST",
           "DATASTORE_EMULATOR_HOST", "FIREBASE_DATABASE_EMULATOR_HOST", "TOLVO_GH", "TOLVO_KUBECTL")

# The bearer token of the Google services the page reads; the Firestore emulator grants it all.
GCP_TOKEN = google_emulators.OWNER

# The AWS key pair the page's signed requests are made with.
AWS_KEY = (dynalite_server.KEY_ID, dynalite_server.SECRET)

# What the page says the directory it is handed holds.
PEOPLE = """\
dn: o=Example
objectClass: organization
o: Example

dn: ou=People,o=Example
objectClass: organizationalUnit
ou: People

dn: cn=Ann Lee,ou=People,o=Example
objectClass: inetOrgPerson
cn: Ann Lee
sn: Lee
mail: ann@example.org
mail: a.lee@example.org

dn: cn=Bob Ray,ou=People,o=Example
objectClass: inetOrgPerson
cn: Bob Ray
sn: Ray
mail: bob@example.org
manager: cn=Ann Lee,ou=People,o=Example
"""


# The shop the page says its PostgreSQL database holds: the tables of its SQLite example.
SHOP = """\
CREATE TABLE users (id integer PRIMARY KEY, name text, email text);
CREATE TABLE orders (id integer PRIMARY KEY, customer integer REFERENCES users, total numeric(6,2));
INSERT INTO users VALUES (7, 'Ann', 'ann@example.com'), (42, 'Bob', NULL);
INSERT INTO orders VALUES (1, 42, 9.5), (2, 7, 20), (3, 42, 5.25);
"""

# The graph the page says its graph databases hold.
MOVIES = {
    "nodes": [
        {"id": "p1", "labels": ["Person"], "props": {"name": "Keanu Reeves", "born": 1964}},
        {"id": "m1", "labels": ["Movie"], "props": {"title": "The Matrix", "released": 1999, "lead": "Keanu Reeves"}},
        {"id": "p2", "labels": ["Person"], "props": {"name": "Lana Wachowski", "born": 1965}},
    ],
    "rels": [
        {"type": "ACTED_IN", "start": 0, "end": 1, "props": {"roles": ["Neo"]}},
        {"type": "DIRECTED", "start": 2, "end": 1, "props": {}},
    ],
}

# The collections the page says its ArangoDB database holds.
ARANGO_SHOP = {"collections": {
    "users": {"type": 2, "docs": [
        {"_key": "alice", "name": "Alice", "age": 30, "address": {"city": "Paris"}, "friend": "bob"},
        {"_key": "bob", "name": "Bob", "age": 41, "address": {"city": "Lyon"}},
    ]},
    "knows": {"type": 3, "docs": [{"_key": "k1", "_from": "users/alice", "_to": "users/bob", "since": 2001}]},
}}

# The triples the page says its SPARQL endpoint holds.
PEOPLE_TTL = """\
@prefix ex: <http://example.org/> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
ex:alice a ex:Person ; rdfs:label "Alice"@en, "Alicia"@es ; ex:age "42"^^xsd:integer ; ex:knows ex:bob .
ex:bob a ex:Person ; rdfs:label "Bob"@en .
"""


# The objects the page says its buckets hold, under the prefix logs/.
OBJECTS = {"logs/2024/a.log": b"ok\nERROR disk full\n", "logs/2024/b.log": b"ok\n", "logs/readme.txt": b"Logs by year.\n"}


def fill_dynamodb(server):
    """The tables the page says its DynamoDB region holds."""
    server.table("orders", "id")
    server.put("orders", [
        {"id": {"S": "007"}, "customer_id": {"N": "7"}, "total": {"N": "20.5"}, "address": {"M": {"city": {"S": "Oslo"}}},
         "tags": {"SS": ["gift", "rush"]}},
        {"id": {"S": "010"}, "customer_id": {"N": "9"}, "total": {"N": "5"}}])
    server.table("customers", "cid", "N")
    server.put("customers", [{"cid": {"N": "7"}, "name": {"S": "Ann"}}, {"cid": {"N": "9"}, "name": {"S": "Bo"}}])


def fill_cosmos(server):
    """The containers the page says its Cosmos DB database holds."""
    server.database("shop")
    server.container("shop", "orders")
    server.container("shop", "customers")
    server.put("shop", "orders", [
        {"id": "o1", "customer_id": "c7", "total": 20, "address": {"city": "Oslo"}, "lines": [{"sku": "k1"}, {"sku": "k2"}]},
        {"id": "o2", "customer_id": "c9", "total": 5}])
    server.put("shop", "customers", [{"id": "c7", "name": "Ann"}, {"id": "c9", "name": "Bo"}])


def fill_firestore(server):
    """The documents the page says its Firestore database holds."""
    def text(value):
        return {"stringValue": value}
    server.put({
        "cities/SF": {"name": text("San Francisco"), "population": {"integerValue": "808437"},
                      "mayor": {"referenceValue": server.root + "/people/ann"}},
        "cities/LA": {"name": text("Los Angeles"), "population": {"integerValue": "3898747"}},
        "cities/SF/landmarks/gg": {"name": text("Golden Gate")},
        "people/ann": {"name": text("Ann")}})


def fill_datastore(server):
    """The entities the page says its Datastore database holds."""
    server.put([([("Person", 42)], {"name": {"stringValue": "Ann"}}),
                ([("Task", "t1")], {"title": {"stringValue": "Write"}, "owner": {"keyValue": {
                    "partitionId": {"projectId": google_emulators.PROJECT}, "path": [{"kind": "Person", "id": "42"}]}}})])


JAN_1 = 1_704_067_200_000  # 2024-01-01T00:00:00Z in milliseconds

# The log groups the page says its CloudWatch Logs emulator holds.
CLOUDWATCH = {"groups": {
    "/aws/lambda/checkout": [
        {"timestamp": JAN_1 + 20, "logStreamName": "web-2", "eventId": "e3",
         "message": '{"level":"error","message":"card declined","ctx":{"user":{"id":7}}}'},
        {"timestamp": JAN_1 + 5, "logStreamName": "web-1", "eventId": "e1", "message": "started"},
        {"timestamp": JAN_1 + 10, "logStreamName": "web-1", "eventId": "e2", "message": '{"level":"warn","message":"slow"}'}],
    "/aws/lambda/search": [{"timestamp": JAN_1, "logStreamName": "s-1", "eventId": "s1", "message": "ready"}]}}

# The credentials of the three log services the page reads, and what each holds.
LOG_KEYS = ("dd-api-key", "dd-app-key", "log-bearer-token")
LOG_SERVICES = {
    "datadog": [
        {"id": "d2", "attributes": {"timestamp": "2024-05-01T12:00:05Z", "status": "error", "service": "web",
                                    "host": "h1", "message": "checkout failed", "tags": ["env:prod"]}},
        {"id": "d1", "attributes": {"timestamp": "2024-05-01T12:00:00Z", "status": "info", "service": "api",
                                    "host": "h2", "message": "started", "tags": ["env:prod"]}}],
    "cloudflare": {"Z1": "".join(json.dumps(record) + "\n" for record in [
        {"RayID": "r1", "EdgeStartTimestamp": "2024-05-31T23:00:01Z", "ClientRequestMethod": "GET",
         "ClientRequestHost": "shop", "ClientRequestURI": "/index.html", "EdgeResponseStatus": 200},
        {"RayID": "r2", "EdgeStartTimestamp": "2024-05-31T23:00:02Z", "ClientRequestMethod": "POST",
         "ClientRequestHost": "shop", "ClientRequestURI": "/cart", "EdgeResponseStatus": 502}])},
    "azure": {"ws1": {"AppRequests": {"tables": [{"name": "PrimaryResult", "columns": [
        {"name": "TimeGenerated", "type": "datetime"}, {"name": "Name", "type": "string"},
        {"name": "ResultCode", "type": "int"}, {"name": "Properties", "type": "dynamic"}], "rows": [
        ["2024-05-01T12:00:01Z", "GET /", 200, '{"region":"eu"}'],
        ["2024-05-01T12:00:02Z", "POST /pay", 500, '{"region":"us"}']]}]}}},
}

# What the page says `gcloud logging read` answers for its project.
CLOUD_LOGGING = [
    {"timestamp": "2024-05-01T12:00:01Z", "severity": "INFO", "insertId": "b", "logName": "projects/shop/logs/app",
     "jsonPayload": {"message": "ok", "user": {"id": 3}}},
    {"timestamp": "2024-05-01T12:00:00Z", "severity": "ERROR", "insertId": "a", "logName": "projects/shop/logs/app",
     "textPayload": "disk full"},
]


# The topics the page says its Kafka cluster holds.
T0 = 1_700_000_000_000  # 2023-11-14T22:13:20Z in milliseconds
KAFKA = {"topics": [
    {"name": "orders", "partitions": 2, "compression": "gzip", "records": [
        {"partition": 0, "key": "k1", "value": '{"status": "paid", "user_id": 7, "lines": [{"sku": "a"}, {"sku": "b"}]}',
         "timestamp": T0, "headers": [["trace", "t1"]]},
        {"partition": 1, "key": "k2", "value": '{"status": "open", "user_id": 8}', "timestamp": T0 + 1000},
        {"partition": 0, "key": "k3", "value": "cancelled", "timestamp": T0 + 2000}]},
    {"name": "users", "partitions": 1, "compression": "snappy", "records": [
        {"key": "7", "value": '{"name": "Ann"}', "timestamp": T0},
        {"key": "8", "value": '{"name": "Cid"}', "timestamp": T0}]},
    {"name": "__consumer_offsets", "partitions": 1},
]}


def age_graph():
    """The movies as the Apache AGE stand-in answers them: (labels, answers) of the graph."""
    from test_age import KEYS, RESOLVE, agtype, edges_query, params
    person, movie, edge = 844424930131969, 1125899906842625, 1688849860263937
    vertices = {person: ("Person", {"name": "Keanu Reeves", "born": 1964}),
                person + 1: ("Person", {"name": "Lana Wachowski", "born": 1965}),
                movie: ("Movie", {"title": "The Matrix", "released": 1999, "lead": "Keanu Reeves"})}
    edges = [(edge, "ACTED_IN", person, movie, {"roles": ["Neo"]}), (edge + 1, "DIRECTED", person + 1, movie, {})]

    def vertex(vid):
        return agtype({"id": vid, "label": vertices[vid][0], "properties": vertices[vid][1]}) + "::vertex"

    def edge_cell(eid, label, start, end, props):
        return agtype({"id": eid, "label": label, "end_id": end, "start_id": start, "properties": props}) + "::edge"

    answers = [(f"MATCH (m:`{label}`) RETURN m ORDER BY {KEYS}", None, 1, [[vertex(v)] for v in ids])
               for label, ids in (("Person", [person, person + 1]), ("Movie", [movie]))]
    answers += [("MATCH (m:`Person`) RETURN count(m)", None, 1, [["2"]]),
                ("MATCH (m:`Movie`) RETURN count(m)", None, 1, [["1"]]),
                (RESOLVE, params("Keanu Reeves"), 1, [[vertex(person)]])]
    for vid in vertices:
        for incoming in (False, True):
            rows = [[edge_cell(*e), vertex(e[2] if incoming else e[3])] for e in edges if e[3 if incoming else 2] == vid]
            answers.append((edges_query(vid, incoming), None, 2, rows))
    labels = [("ACTED_IN", "e"), ("DIRECTED", "e"), ("Movie", "v"), ("Person", "v"), ("_ag_label_edge", "e"),
              ("_ag_label_vertex", "v")]
    return labels, answers


def start_kubernetes(stack, workdir, env):
    """A fake API server for kubectl, and the kubeconfig that makes it the current context."""
    ports_file = workdir / "k8s-ports.json"
    process = subprocess.Popen([sys.executable, str(FAKES / "k8s_api.py"), str(ports_file),
                                str(workdir / "k8s-requests.log"), "prod-cluster"])
    stack.callback(stop, process)
    deadline = time.monotonic() + 10
    while not ports_file.exists():
        assert process.poll() is None and time.monotonic() < deadline, "the fake API server did not start"
        time.sleep(0.05)
    port = json.loads(ports_file.read_text())["prod-cluster"]
    config = {"apiVersion": "v1", "kind": "Config", "current-context": "prod-cluster",
              "clusters": [{"name": "prod-cluster", "cluster": {"server": f"http://127.0.0.1:{port}"}}],
              "contexts": [{"name": "prod-cluster", "context": {"cluster": "prod-cluster", "user": "nobody"}}],
              "users": [{"name": "nobody", "user": {}}]}
    env.update(KUBECONFIG=str(data_file(workdir, "kubeconfig", config)), KUBECACHEDIR=str(workdir / "kube-cache"))


def start_kafka(stack, workdir):
    """librdkafka's mock cluster holding the page's topics: its bootstrap address."""
    # The mock cluster is a program of this build: under the sanitizer run it carries its own
    # runtime, and the one preloaded into the interpreter would stop it at start.
    kafka = subprocess.Popen([str(KAFKA_MOCK), str(data_file(workdir, "kafka.json", KAFKA))], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True,
                             env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})
    stack.callback(kafka.wait, timeout=30)
    stack.callback(kafka.stdin.close)
    bootstrap = kafka.stdout.readline().strip()
    assert kafka.stdout.readline().strip() == "ready", "the Kafka mock cluster did not start"
    return bootstrap


def fill_redis(server):
    """The keys the page says its Redis server holds."""
    client = server.client()
    try:
        client.call("HSET", "user:42", "name", "Ann", "city", "Oslo")
        client.call("HSET", "user:7", "name", "Bob", "city", "Rome")
        client.call("HSET", "order:1", "owner", "42", "total", "9.5")
    finally:
        client.close()


def stop(process):
    process.kill()
    process.wait()


def fake(stack, name, *args):
    """The first line a stand-in under tests/fakes prints (its port), split in words; the
    stand-in is stopped when the stack closes."""
    process = subprocess.Popen([sys.executable, str(FAKES / name), *map(str, args)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, cwd=str(FAKES))
    stack.callback(stop, process)
    return process.stdout.readline().split()


def data_file(workdir, name, content):
    path = workdir / name
    path.write_text(content if isinstance(content, str) else json.dumps(content))
    return path


def start_slow_servers(stack, workdir):
    """The servers that take seconds to start, started side by side: each constructor only
    starts a process and waits until it answers. Every one that started is stopped when the
    stack closes, also when another failed."""
    for kind in ("firestore", "datastore"):
        missing = google_emulators.missing_emulator(kind)
        assert missing is None, missing
        (workdir / kind).mkdir()
    # Stopped also when its start fails halfway.
    sql = pg_server.Server()
    stack.callback(sql.stop)
    makers = {
        "firestore": lambda: google_emulators.Firestore(workdir / "firestore"),
        "datastore": lambda: google_emulators.Datastore(workdir / "datastore"),
        "azure": lambda: storage_fakes.AzureFake(workdir, {"demo": OBJECTS}),
        "cosmos": lambda: cosmos_emulator.Cosmos(workdir),
        "dynamodb": lambda: dynalite_server.Dynalite(workdir),
        "imap": mail_kit.Dovecot,
        "postgresql": lambda: sql.start() and sql,
    }
    with concurrent.futures.ThreadPoolExecutor(len(makers)) as pool:
        futures = {name: pool.submit(make) for name, make in makers.items()}
    servers, failures = {}, []
    for name, future in futures.items():
        if future.exception() is not None:
            failures.append(future.exception())
            continue
        servers[name] = server = future.result()
        if name == "azure":
            # Azurite ignores SIGTERM, and holds nothing a test needs kept.
            stack.callback(stop, server.process)
        elif name != "postgresql":
            stack.callback(server.stop)
    if failures:
        raise failures[0]
    return servers


def start_servers(stack, workdir):
    """(addresses, environment): the address each usual one stands for, and the settings the
    page's examples expect in the environment."""
    here = {}
    env = {"HOME": str(workdir), "AWS_ACCESS_KEY_ID": AWS_KEY[0], "AWS_SECRET_ACCESS_KEY": AWS_KEY[1]}
    slow = start_slow_servers(stack, workdir)
    graph = data_file(workdir, "movies.json", MOVIES)
    (here["neo4j"],) = fake(stack, "neo4j_http.py", graph, "--auth", "neo4j:secret")
    # Memgraph numbers its nodes itself.
    numbered = {"nodes": [{k: v for k, v in n.items() if k != "id"} for n in MOVIES["nodes"]], "rels": MOVIES["rels"]}
    here["memgraph"], _control = fake(stack, "bolt_server.py", data_file(workdir, "numbered.json", numbered),
                                      "--auth", "memgraph:secret")
    (here["falkordb"],) = fake(stack, "falkor_resp.py", graph, "--graph", "social")
    (here["neptune"],) = fake(stack, "neptune_http.py", graph, "%s:%s" % AWS_KEY)
    (here["arangodb"],) = fake(stack, "arango_http.py", data_file(workdir, "shop.json", ARANGO_SHOP),
                               "--db", "shop", "--auth", "root:secret")
    (here["sparql"],) = fake(stack, "sparql_endpoint.py", data_file(workdir, "people.ttl", PEOPLE_TTL))
    (here["cloudwatch"],) = fake(stack, "cloudwatch_http.py", data_file(workdir, "cloudwatch.json", CLOUDWATCH),
                                 "%s:%s" % AWS_KEY)
    (here["log services"],) = fake(stack, "log_services_http.py", data_file(workdir, "logs.json", LOG_SERVICES),
                                   *LOG_KEYS)
    env.update(DD_API_KEY=LOG_KEYS[0], DD_APP_KEY=LOG_KEYS[1], CLOUDFLARE_API_TOKEN=LOG_KEYS[2],
               AZURE_LOG_TOKEN=LOG_KEYS[2])
    # gcloud, played by a stand-in that answers its logging read with the page's entries.
    env.update(TOLVO_GCLOUD=str(FAKES / "program_fake.py"), PROGRAM_FAKE_LOG=str(workdir / "gcloud.log"),
               PROGRAM_FAKE_RULES=str(data_file(workdir, "gcloud.json", [
                   {"args": ["logging", "read"], "stdout": json.dumps(CLOUD_LOGGING)}])))
    (here["firebase"],) = fake(stack, "firebase_rest.py", FIXTURES / "stores" / "firebase.json")
    # The Sheets API has no emulator: its stand-in is reached through the setting that names the
    # service's host for tests.
    (sheets,) = fake(stack, "gsheet_rest.py")
    env["TOLVO_GSHEET_TEST_HOST"] = "127.0.0.1:" + sheets
    env["TOLVO_GCP_TOKEN"] = GCP_TOKEN
    buckets = {"token": GCP_TOKEN, "aws_keys": dict([AWS_KEY]), "buckets": {"demo": {
        key: {"base64": base64.b64encode(data).decode()} for key, data in OBJECTS.items()}}}
    (here["gcs"],) = fake(stack, "bucket_fake.py", data_file(workdir, "buckets.json", buckets))
    here["s3"] = here["gcs"]
    env["AZURE_STORAGE_KEY"] = storage_fakes.AZURITE_KEY
    fill_dynamodb(slow["dynamodb"])
    fill_cosmos(slow["cosmos"])
    env.update(AZURE_COSMOS_KEY=cosmos_emulator.KEY, SSL_CERT_FILE=slow["cosmos"].ca)
    fill_firestore(slow["firestore"])
    fill_datastore(slow["datastore"])
    for name in ("azure", "dynamodb", "cosmos", "firestore", "datastore", "postgresql"):
        here[name] = str(slow[name].port)

    kv = redis_server.started()
    stack.callback(kv.stop)
    fill_redis(kv)
    here["redis"] = str(kv.port)
    directory = slapd_server.Server("o=Example", PEOPLE, "access to * by * read\n")
    stack.callback(directory.stop)
    directory.start()
    here["ldap"] = str(directory.port)
    sql = slow["postgresql"]
    sql.create_database("shop", SHOP)
    sql.create_database("sites", (FIXTURES / "web" / "site.sql").read_text(encoding="utf-8"))
    age_standin.build_module(sql.dir)
    age_standin.install(sql, "graphs", {"social": age_graph()})
    env["PGPASSWORD"] = pg_server.PASSWORD
    start_kubernetes(stack, workdir, env)
    # glab, played by the stand-in of the GitLab tests with their routes.
    from test_gitlab import ROUTES
    env.update(TOLVO_GLAB=str(FAKES / "fake_glab"), FAKE_FORGE_LOG=str(workdir / "glab.log"),
               FAKE_FORGE_FIXTURE=str(data_file(workdir, "glab.json", {"routes": ROUTES, "errors": {}})))
    mail = slow["imap"]
    addresses = {ADDRESSES["imap"]: "localhost:%d" % mail.tls_port}
    env.update(TOLVO_IMAP_PASS=mail.PASSWORD, CURL_CA_BUNDLE=str(mail.ca))
    addresses[ADDRESSES["kafka"]] = start_kafka(stack, workdir)
    addresses.update({ADDRESSES[family]: "127.0.0.1:" + port for family, port in here.items()})
    return addresses, env


def page_text(addresses):
    """The page with each usual address it names replaced in one pass, whole addresses only: a
    started port may begin with the digits of a usual one (38912 and 389)."""
    text = GUIDE.read_text(encoding="utf-8")
    named = set(re.findall(ADDRESS, text))
    missing = set(ADDRESSES.values()) - named
    assert not missing, f"the page names no server at {sorted(missing)}"
    return re.sub(ADDRESS, lambda match: addresses.get(match.group(0), match.group(0)), text)


def run_page(text, env, globs, scratch):
    """(failed, attempted) of the page's examples, run in a forked child: the environment the
    examples expect is set there alone, and libldap reads its TLS settings once per process, so the
    page's directory example must not fix them for the tests that run after this one. The folders
    the page's examples make with `tempfile` are made in `scratch`, which the test removes."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            for name in AMBIENT:
                os.environ.pop(name, None)
            os.environ.update(env)
            os.environ["TMPDIR"] = tempfile.tempdir = str(scratch)
            test = doctest.DocTestParser().get_doctest(text, globs, GUIDE.name, str(GUIDE), 0)
            runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE, verbose=False)
            runner.run(test)
            failed, attempted = runner.summarize(verbose=False)
            os.write(write_end, f"{failed} {attempted}".encode())
        finally:
            sys.stdout.flush()
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        text = answer.read()
    os.waitpid(pid, 0)
    assert text, "the child that ran the page's examples ended without an answer"
    failed, attempted = map(int, text.split())
    return failed, attempted


def test_guide_examples_answer_as_shown(tmp_path):
    with contextlib.ExitStack() as stack:
        addresses, env = start_servers(stack, tmp_path)
        scratch = tmp_path / "examples-temp"
        scratch.mkdir()
        failed, attempted = run_page(page_text(addresses), env, {}, scratch)
    assert attempted > 0
    assert failed == 0
