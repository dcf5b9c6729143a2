"""Times joins written with `<=>` against the same joins written as a nested query, and against
sqlite3 (the named peer) answering the same semi-joins over the same rows.

The data is made here, in the shapes real sources have:
- a folder of two CSV files: "flights-airport.csv", routes (origin, destination, count; 5,366
  rows) and "airports.csv" (iata, name, city, country; 3,376 rows);
- an SQLite database shaped like a music store: Album (347 rows) and Track (3,503 rows), with a
  track's AlbumId pointing at its album.
Each Tolvo form is counted over a document opened once (the two CSV files mounted together);
sqlite3 runs the same join over the same tables loaded into an in-memory database with no index of
our own (a destination names at most one airport, an AlbumId one album, so its row count is the
count of kept driver rows, as `<=>` keeps each driver row once).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/join_bench.py [SCALE]
SCALE (default 1) multiplies every row count, to show how the cost grows with the rows joined.
It is a benchmark, not a test: it prints the times.
"""
import csv
import os
import random
import sqlite3
import sys
import tempfile

import _tolvo
from best_of import best

ROUTES, AIRPORTS, ALBUMS, TRACKS = 5_366, 3_376, 347, 3_503


def iata(i):
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return letters[i // 676 % 26] + letters[i // 26 % 26] + letters[i % 26]


def make_routes(folder, scale):
    rng = random.Random(7)
    airports = [iata(i) for i in range(AIRPORTS * scale)]
    with open(os.path.join(folder, "airports.csv"), "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(["iata", "name", "city", "country"])
        for i, code in enumerate(airports):
            w.writerow([code, f"{code} International", f"City {i}", f"Country {i % 200}"])
    # Some destinations are no airport of the list, as in the public files.
    destinations = airports + [f"X{i:02d}" for i in range(40)]
    with open(os.path.join(folder, "flights-airport.csv"), "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(["origin", "destination", "count"])
        for i in range(ROUTES * scale):
            origin = "SEA" if i % 60 == 0 else rng.choice(airports)
            w.writerow([origin, rng.choice(destinations), rng.randrange(1, 5000)])


def make_store(path, scale):
    rng = random.Random(11)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE Album (AlbumId INTEGER PRIMARY KEY, Title TEXT, ArtistId INTEGER)")
    db.execute("CREATE TABLE Track (TrackId INTEGER PRIMARY KEY, Name TEXT, AlbumId INTEGER, "
               "Milliseconds INTEGER, UnitPrice REAL)")
    albums = ALBUMS * scale
    db.executemany("INSERT INTO Album VALUES (?, ?, ?)",
                   [(i, f"Album {i}", rng.randrange(1, 276)) for i in range(1, albums + 1)])
    db.executemany("INSERT INTO Track VALUES (?, ?, ?, ?, ?)",
                   [(i, f"Track {i}", rng.randrange(1, albums + 1),
                     rng.choice([rng.randrange(60_000, 600_000)] * 9 + [rng.randrange(1_000_000, 5_000_000)]),
                     0.99) for i in range(1, TRACKS * scale + 1)])
    db.commit()
    db.close()


def peer_database(folder, store):
    db = sqlite3.connect(":memory:")
    db.execute(f"ATTACH DATABASE '{store}' AS store")
    db.execute("CREATE TABLE Album AS SELECT * FROM store.Album")
    db.execute("CREATE TABLE Track AS SELECT * FROM store.Track")
    for name, table in (("flights-airport.csv", "routes"), ("airports.csv", "airports")):
        with open(os.path.join(folder, name), newline="") as f:
            rows = list(csv.reader(f))
        db.execute(f"CREATE TABLE {table} ({', '.join(rows[0])})")
        db.executemany(f"INSERT INTO {table} VALUES ({', '.join('?' * len(rows[0]))})", rows[1:])
    db.execute("UPDATE routes SET count = CAST(count AS INTEGER)")
    return db


CASES = [
    ("routes from SEA over 1000, to a listed airport", "routes",
     '/"flights-airport"/row[::origin = "SEA" && ::count > 1000] <=> /airports/row[::iata = _::destination] @| count',
     '/"flights-airport"/row[::origin = "SEA" && ::count > 1000][::destination = ^/airports/row::iata] @| count',
     "SELECT count(*) FROM routes r JOIN airports a ON a.iata = r.destination "
     "WHERE r.origin = 'SEA' AND r.count > 1000"),
    ("a left predicate that keeps nothing", "routes",
     '/"flights-airport"/row[::origin = "NONE"] <=> /airports/row[::iata = _::destination] @| count',
     '/"flights-airport"/row[::origin = "NONE"][::destination = ^/airports/row::iata] @| count',
     "SELECT count(*) FROM routes r JOIN airports a ON a.iata = r.destination WHERE r.origin = 'NONE'"),
    ("every route to a listed airport", "routes",
     '/"flights-airport"/row <=> /airports/row[::iata = _::destination] @| count',
     '/"flights-airport"/row[::destination = ^/airports/row::iata] @| count',
     "SELECT count(*) FROM routes r JOIN airports a ON a.iata = r.destination"),
    ("long tracks with their album", "store",
     "/Track/*[::Milliseconds > 1000000] <=> /Album/*[::AlbumId = _::AlbumId] @| count",
     "/Track/*[::Milliseconds > 1000000][::AlbumId = ^/Album/*::AlbumId] @| count",
     "SELECT count(*) FROM Track t JOIN Album a ON a.AlbumId = t.AlbumId WHERE t.Milliseconds > 1000000"),
]


def main():
    scale = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "flights")
        os.mkdir(folder)
        make_routes(folder, scale)
        store = os.path.join(work, "store.db")
        make_store(store, scale)
        docs = {"routes": _tolvo.mount([os.path.join(folder, name) for name in ("flights-airport.csv", "airports.csv")]),
                "store": _tolvo.open(store)}
        peer = peer_database(folder, store)
        print(f"scale {scale}: {ROUTES * scale} routes, {AIRPORTS * scale} airports, "
              f"{TRACKS * scale} tracks, {ALBUMS * scale} albums")
        for label, source, joined, nested, sql in CASES:
            doc = docs[source]
            t_join, n_join = best(lambda: doc.values(joined))
            t_nested, n_nested = best(lambda: doc.values(nested))
            t_peer, n_peer = best(lambda: peer.execute(sql).fetchone()[0])
            print(f"{label}:")
            print(f"  tolvo <=>      {t_join:8.4f} s  count {n_join}")
            print(f"  tolvo nested   {t_nested:8.4f} s  count {n_nested}")
            print(f"  sqlite3        {t_peer:8.4f} s  count [{n_peer}]")


if __name__ == "__main__":
    main()
