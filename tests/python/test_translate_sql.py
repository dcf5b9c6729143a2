"""SQL translated and run over an SQLite database answers what SQLite answers
on the same rows: names in any ASCII case, NULL in comparisons, groups, order
and aggregates, every pair of a join. The answers were taken from the sqlite3
program over this fixture and are stored beside each statement."""

import json
import warnings

import pytest

import _tolvo
from conftest import build_sqlite

# Shaped as a music shop's database: NULL cells in ReportsTo, Fax, City,
# BillingCountry and Composer; 21, 14 and 11 albums for the first three
# artists; a film and cast table whose join meets each film several times.
FIXTURE = """
CREATE TABLE Artist (ArtistId INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE Album (AlbumId INTEGER PRIMARY KEY, Title TEXT, ArtistId INTEGER REFERENCES Artist);
CREATE TABLE Track (TrackId INTEGER PRIMARY KEY, Name TEXT, AlbumId INTEGER, Composer TEXT);
CREATE TABLE Employee (EmployeeId INTEGER PRIMARY KEY, LastName TEXT, Title TEXT, ReportsTo INTEGER, Fax TEXT, City TEXT);
CREATE TABLE Invoice (InvoiceId INTEGER PRIMARY KEY, BillingCountry TEXT, BillingCity TEXT, Total REAL);
CREATE TABLE film (film_id INTEGER PRIMARY KEY, title TEXT, rating TEXT);
CREATE TABLE film_actor (actor_id INTEGER, film_id INTEGER);
INSERT INTO Artist VALUES (1, 'Iron Maiden'), (2, 'Led Zeppelin'), (3, 'Deep Purple'), (4, 'Émile Simon'), (5, 'U2');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO Album SELECT i, 'Album ' || i, CASE WHEN i <= 21 THEN 1 WHEN i <= 35 THEN 2 WHEN i <= 46 THEN 3 WHEN i <= 48 THEN 5 ELSE 4 END FROM n;
INSERT INTO Track VALUES (1, 'Aces High', 1, 'Harris'), (2, 'Flight', 1, NULL), (3, 'Kashmir', 22, 'Page'),
  (4, 'Highway Star', 36, NULL), (5, 'Smoke', 36, NULL), (6, 'One', 47, 'U2');
INSERT INTO Employee VALUES (1, 'Adams', 'General Manager', NULL, '+1 780 428 3457', 'Edmonton'),
  (2, 'Edwards', 'Sales Manager', 1, NULL, 'Calgary'), (3, 'Peacock', 'Sales Agent', 2, '', NULL),
  (4, 'Park', 'Sales Agent', 2, '+1 403 263 4289', 'Calgary'), (5, 'Johnson', 'Sales Agent', 2, NULL, 'Lethbridge'),
  (6, 'Mitchell', 'IT Manager', 1, '+1 403 246 9899', NULL);
INSERT INTO Invoice VALUES (1, 'Germany', 'Stuttgart', 1.98), (2, 'Norway', 'Oslo', 3.96), (3, 'Belgium', 'Brussels', 5.94),
  (4, 'Germany', 'Berlin', 8.91), (5, NULL, NULL, 0.99), (6, 'Österreich', 'Wien', 1.98), (7, 'österreich', 'Graz', 2.5);
INSERT INTO film VALUES (1, 'Alpha', 'PG'), (2, 'Beta', NULL), (3, 'Gamma', 'R'), (4, 'Delta', 'PG');
INSERT INTO film_actor VALUES (1, 1), (2, 1), (3, 1), (1, 2), (2, 2), (1, 3), (3, 4), (2, 4), (NULL, 4), (4, NULL);
"""


@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    return _tolvo.open(build_sqlite(tmp_path_factory.mktemp("sql") / "shop.db", FIXTURE))


def answer(doc, sql):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        query = _tolvo.translate(sql, "sql")
    return [tuple(item.values()) if isinstance(item, dict) else (item,) for item in doc.values(query)]


# (statement, SQLite's rows); rows are compared in order where the statement orders them.
CASES = [
    ('select distinct billingcountry from invoice',
     [('Germany',), ('Norway',), ('Belgium',), (None,), ('Österreich',), ('österreich',)]),
    ("SELECT COUNT(*) FROM invoice WHERE billingcountry = 'Germany'", [(2,)]),
    ('select lastname, city from employee where employeeid = 3', [('Peacock', None)]),
    ('SELECT LastName FROM Employee WHERE ReportsTo <> 2', [('Edwards',), ('Mitchell',)]),
    ('SELECT LastName FROM Employee WHERE NOT (ReportsTo = 2)', [('Edwards',), ('Mitchell',)]),
    ("SELECT LastName FROM Employee WHERE Fax != ''", [('Adams',), ('Park',), ('Mitchell',)]),
    ('SELECT LastName FROM Employee WHERE Fax = NULL', []),
    ('SELECT LastName FROM Employee WHERE NOT (ReportsTo = 2 OR Fax IS NULL)', [('Mitchell',)]),
    ("SELECT LastName FROM Employee WHERE City = 'Calgary' OR ReportsTo = 1 AND Fax IS NULL",
     [('Edwards',), ('Park',)]),
    ('SELECT LastName FROM Employee WHERE City = City', [('Adams',), ('Edwards',), ('Park',), ('Johnson',)]),
    ('SELECT LastName FROM Employee WHERE ReportsTo IN (1, NULL)', [('Edwards',), ('Mitchell',)]),
    ('SELECT LastName FROM Employee WHERE NOT ReportsTo IN (1, NULL)', []),
    ("SELECT LastName FROM Employee WHERE NOT City IN ('Calgary', 'Edmonton')", [('Johnson',)]),
    ('SELECT MIN(Title) FROM Employee', [('General Manager',)]),
    ('SELECT MAX(City) FROM Employee', [('Lethbridge',)]),
    ('SELECT MAX(Composer) FROM Track WHERE AlbumId = 36', [(None,)]),
    ('SELECT SUM(ReportsTo) FROM Employee', [(8,)]),
    ('SELECT AVG(ReportsTo) FROM Employee', [(1.6,)]),
    ('SELECT SUM(ReportsTo) FROM Employee WHERE ReportsTo IS NULL', [(None,)]),
    ('SELECT COUNT(Fax) FROM Employee', [(4,)]),
    ('SELECT City, COUNT(*) FROM Employee GROUP BY City',
     [(None, 2), ('Calgary', 2), ('Edmonton', 1), ('Lethbridge', 1)]),
    ('SELECT City, COUNT(*) AS n FROM Employee GROUP BY City HAVING n > 1', [(None, 2), ('Calgary', 2)]),
    ('SELECT Title, MIN(City) AS first FROM Employee GROUP BY Title',
     [('General Manager', 'Edmonton'), ('IT Manager', None), ('Sales Agent', 'Calgary'), ('Sales Manager', 'Calgary')]),
    ('SELECT Fax FROM Employee ORDER BY Fax',
     [(None,), (None,), ('',), ('+1 403 246 9899',), ('+1 403 263 4289',), ('+1 780 428 3457',)]),
    ('SELECT Fax FROM Employee ORDER BY Fax DESC',
     [('+1 780 428 3457',), ('+1 403 263 4289',), ('+1 403 246 9899',), ('',), (None,), (None,)]),
    ('SELECT BillingCity FROM Invoice ORDER BY BillingCity LIMIT 3', [(None,), ('Berlin',), ('Brussels',)]),
    ('SELECT LastName AS who FROM Employee ORDER BY who DESC LIMIT 2', [('Peacock',), ('Park',)]),
    ('SELECT ar.Name, COUNT(*) AS n FROM Artist ar JOIN Album al ON al.ArtistId = ar.ArtistId GROUP BY ar.Name ORDER BY n DESC LIMIT 3',
     [('Iron Maiden', 21), ('Led Zeppelin', 14), ('Deep Purple', 11)]),
    ('SELECT f.title, fa.actor_id FROM film f JOIN film_actor fa ON f.film_id = fa.film_id',
     [('Alpha', 1), ('Alpha', 2), ('Alpha', 3), ('Beta', 1), ('Beta', 2), ('Gamma', 1), ('Delta', 3), ('Delta', 2), ('Delta', None)]),
    ('SELECT COUNT(*) FROM film f JOIN film_actor fa ON fa.film_id = f.film_id', [(9,)]),
    ('SELECT f.rating, COUNT(*) AS n FROM film_actor fa JOIN film f ON fa.film_id = f.film_id GROUP BY f.rating ORDER BY rating',
     [(None, 2), ('PG', 6), ('R', 1)]),
    ('SELECT al.Title, COUNT(t.Composer) AS n FROM Album al JOIN Track t ON t.AlbumId = al.AlbumId GROUP BY al.Title',
     [('Album 1', 1), ('Album 22', 1), ('Album 36', 0), ('Album 47', 1)]),
    ('SELECT e.LastName, m.LastName AS boss FROM Employee e JOIN Employee m ON e.ReportsTo = m.EmployeeId WHERE m.Fax IS NOT NULL',
     [('Edwards', 'Adams'), ('Mitchell', 'Adams')]),
    ("SELECT BillingCity FROM Invoice WHERE BillingCountry LIKE 'ö%'", [('Graz',)]),
    ("SELECT BillingCity FROM Invoice WHERE BillingCountry LIKE 'GER%'", [('Stuttgart',), ('Berlin',)]),
    ("SELECT BillingCity FROM Invoice WHERE NOT BillingCountry LIKE '%a%'",
     [('Brussels',), ('Wien',), ('Graz',)]),
]


@pytest.mark.parametrize("sql,rows", CASES, ids=[c[0] for c in CASES])
def test_answers_as_sqlite(shop, sql, rows):
    got = answer(shop, sql)
    if "ORDER BY" not in sql:
        got, rows = sorted(got, key=repr), sorted(rows, key=repr)
    assert got == rows


def test_a_qualified_star_gives_the_rows_of_its_table(shop):
    query = _tolvo.translate("SELECT a.* FROM artist a WHERE a.artistid > 3", "sql")
    assert [json.loads(text) for text in shop.values(query + " | json")] == [
        {"ArtistId": 4, "Name": "Émile Simon"}, {"ArtistId": 5, "Name": "U2"}]
