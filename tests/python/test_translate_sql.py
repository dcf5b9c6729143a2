"""SQL translated and run over an SQLite database answers what SQLite answers
on the same rows: names in any ASCII case, NULL in comparisons, groups, order
and aggregates, every pair of a join. The answers were taken from the sqlite3
program over this fixture and are stored beside each statement."""

import json
import sqlite3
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
CREATE TABLE Stock (StockId INTEGER PRIMARY KEY, Code TEXT, Alt TEXT, Qty INTEGER, Sold DATETIME);
INSERT INTO Stock VALUES (1, '01', '1', 8, '2010-01-01 00:00:00'), (2, '1', '1', 10, '2010-01-01'),
  (3, '10', '10.0', NULL, '2010-01-02'), (4, '8', '8', 1, '2009-12-31'), (5, 'abc', 'ABC', 3, NULL),
  (6, '1,000', NULL, 'n/a', 'soon');
CREATE TABLE Big (BigId INTEGER PRIMARY KEY, Code TEXT, N INTEGER, "code$x" TEXT);
INSERT INTO Big VALUES (1, '1234567890123456789', 1234567890123456789, 'a'), (2, '1234567890123456768', 1234567890123456768, 'b'),
  (3, '-9223372036854775808', -9223372036854775808, NULL);
"""


@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    return _tolvo.open(build_sqlite(tmp_path_factory.mktemp("sql") / "shop.db", FIXTURE))


def answer(doc, sql):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        query = _tolvo.translate(sql, "sql", doc)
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
    # A column of texts compares its cells with a text, or a number, as texts;
    # a column of numbers reads a text as a number where it spells one, and
    # sorts every number before every text.
    ("SELECT StockId FROM Stock WHERE Code = '1'", [(2,)]),
    ('SELECT StockId FROM Stock WHERE Code = 1', [(2,)]),
    ("SELECT StockId FROM Stock WHERE Code != '1'", [(1,), (3,), (4,), (5,), (6,)]),
    ("SELECT StockId FROM Stock WHERE Code > '8'", [(5,)]),
    ('SELECT StockId FROM Stock WHERE Code < 9', [(1,), (2,), (3,), (4,), (6,)]),
    ("SELECT StockId FROM Stock WHERE Qty < 'abc'", [(1,), (2,), (4,), (5,)]),
    ("SELECT StockId FROM Stock WHERE Code IN ('1', '8')", [(2,), (4,)]),
    ("SELECT StockId FROM Stock WHERE NOT Code IN ('1', 8)", [(1,), (3,), (5,), (6,)]),
    ('SELECT StockId FROM Stock WHERE Code = Alt', [(2,), (4,)]),
    ('SELECT StockId FROM Stock WHERE Code < Alt', [(1,), (3,)]),
    # A text beside a number: read as the number it spells, else after every number.
    ('SELECT StockId FROM Stock WHERE Code > Qty', [(4,), (5,)]),
    ('SELECT StockId FROM Stock WHERE Qty <= Code', [(4,), (5,)]),
    ('SELECT StockId FROM Stock WHERE Code >= StockId', [(1,), (3,), (4,), (5,), (6,)]),
    ('SELECT StockId FROM Stock WHERE Code != Qty', [(1,), (2,), (4,), (5,), (6,)]),
    ("SELECT Code, COUNT(*) FROM Stock GROUP BY Code HAVING Code = '1'", [('1', 1)]),
    ("SELECT StockId FROM Stock WHERE Sold BETWEEN '2010-01-01' AND '2010-01-01 23:59'", [(1,), (2,)]),
    # Texts group, sort and pick the least or greatest as texts: '01' and '1'
    # are two, '10' sorts before '8'.
    ("SELECT Code, COUNT(*) FROM Stock GROUP BY Code",
     [('01', 1), ('1', 1), ('1,000', 1), ('10', 1), ('8', 1), ('abc', 1)]),
    ('SELECT Alt, COUNT(*) AS n FROM Stock GROUP BY Alt ORDER BY Alt',
     [(None, 1), ('1', 2), ('10.0', 1), ('8', 1), ('ABC', 1)]),
    ('SELECT DISTINCT Code FROM Stock ORDER BY Code LIMIT 3', [('01',), ('1',), ('1,000',)]),
    ('SELECT Code FROM Stock WHERE StockId < 5 ORDER BY Code DESC', [('8',), ('10',), ('1',), ('01',)]),
    ("SELECT MAX(Code) FROM Stock WHERE Code < 'a'", [('8',)]),
    ('SELECT a.StockId, b.StockId FROM Stock a JOIN Stock b ON a.Code = b.Alt', [(2, 1), (2, 2), (4, 4)]),
    ('SELECT Alt, MAX(Code) AS m FROM Stock GROUP BY Alt',
     [(None, '1,000'), ('1', '1'), ('10.0', '10'), ('8', '8'), ('ABC', 'abc')]),
    # SUM and AVG read a text as the number it begins with, or 0.
    ('SELECT SUM(Code) FROM Stock', [(21.0,)]),
    ('SELECT AVG(Qty) FROM Stock', [(4.4,)]),
    ('SELECT Alt, SUM(Qty) AS s FROM Stock GROUP BY Alt',
     [(None, 0.0), ('1', 18), ('10.0', None), ('8', 1), ('ABC', 3)]),
    # MIN and MAX of no row answer one NULL.
    ('SELECT MIN(Total) FROM Invoice WHERE Total > 100', [(None,)]),
    ("SELECT MAX(BillingCity) FROM Invoice WHERE BillingCountry = 'Nowhere'", [(None,)]),
    ('SELECT MIN(f.title) FROM film f JOIN film_actor fa ON f.film_id = fa.film_id WHERE fa.actor_id = 99', [(None,)]),
    # Forms SQLite reads that the translation takes too.
    ('SELECT LastName FROM Employee WHERE ReportsTo NOT IN (1)', [('Peacock',), ('Park',), ('Johnson',)]),
    ("SELECT BillingCity FROM Invoice WHERE BillingCountry NOT LIKE '%a%'", [('Brussels',), ('Wien',), ('Graz',)]),
    ('SELECT InvoiceId FROM Invoice WHERE Total BETWEEN 2 AND 6', [(2,), (3,), (7,)]),
    ('SELECT InvoiceId FROM Invoice WHERE Total NOT BETWEEN 2 AND 6', [(1,), (4,), (5,), (6,)]),
    ('SELECT LastName who FROM Employee WHERE EmployeeId = 1', [('Adams',)]),
    ('SELECT [LastName] FROM Employee WHERE EmployeeId == 2', [('Edwards',)]),
    ('SELECT ALL City FROM Employee WHERE City IS NOT NULL AND EmployeeId < 3', [('Edmonton',), ('Calgary',)]),
    # Integers of 19 digits, beside texts and texts beside them, compared exactly as 64-bit integers.
    ('SELECT BigId FROM Big WHERE Code = 1234567890123456789', [(1,)]),
    ("SELECT BigId FROM Big WHERE N = '1234567890123456789'", [(1,)]),
    ("SELECT BigId FROM Big WHERE N = ' -9223372036854775808 '", [(3,)]),
    ('SELECT BigId FROM Big WHERE Code = -9223372036854775808', [(3,)]),
    # A text spelling a number with more places than a short buffer holds, beside a column of numbers.
    ("SELECT BigId FROM Big WHERE N > '-1e-320'", [(1,), (2,)]),
    # A name holding "$" after its first letter.
    ("SELECT code$x FROM Big WHERE code$x >= 'b'", [('b',)]),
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


# Statements SQLite runs over the fixture that the translation refuses,
# naming the construct as SQL writes it and where it stands.
REFUSED = [
    ('SELECT Name FROM Artist UNION SELECT Title FROM Album',
     'unsupported SQL construct at offset 24: UNION (a compound SELECT; one SELECT translates)'),
    ('SELECT Name FROM Artist LIMIT 2 OFFSET 1',
     'unsupported SQL construct at offset 32: OFFSET'),
    ('SELECT Name FROM Artist INTERSECT SELECT Name FROM Artist',
     'unsupported SQL construct at offset 24: INTERSECT (a compound SELECT; one SELECT translates)'),
    ('SELECT Name FROM Artist EXCEPT SELECT Name FROM Artist',
     'unsupported SQL construct at offset 24: EXCEPT (a compound SELECT; one SELECT translates)'),
    ('SELECT Name FROM Artist LIMIT 2, 1',
     'unsupported SQL construct at offset 24: LIMIT with an offset (LIMIT n, m)'),
    ('SELECT Name, COUNT(*) OVER () FROM Artist',
     'unsupported SQL construct at offset 22: OVER (a window function)'),
    ('SELECT Name FROM Artist WINDOW w AS (ORDER BY Name)',
     'unsupported SQL construct at offset 24: WINDOW (a window function)'),
    ('SELECT lower(Name) FROM Artist',
     'unsupported SQL construct at offset 7: the function lower() (only COUNT, SUM, AVG, MIN and MAX translate)'),
    ("SELECT Name FROM Artist WHERE Name GLOB 'I*'",
     'unsupported SQL construct at offset 35: GLOB'),
    ('SELECT Name FROM Artist ORDER BY Name COLLATE NOCASE',
     'unsupported SQL construct at offset 38: COLLATE'),
    ('SELECT Name FROM Artist ORDER BY Name NULLS LAST',
     'unsupported SQL construct at offset 38: NULLS FIRST or NULLS LAST'),
    ('SELECT Name FROM Artist ORDER BY 1',
     "unsupported SQL construct at offset 33: ORDER BY a result column's position (name the column)"),
    ('SELECT Name FROM Artist a, Album b',
     'unsupported SQL construct at offset 25: more than one table in FROM (a comma join; write JOIN ... ON)'),
    ('SELECT COUNT(DISTINCT ArtistId) FROM Album',
     'unsupported SQL construct at offset 7: COUNT(DISTINCT ...)'),
    ("SELECT CASE WHEN ArtistId > 2 THEN 'x' END FROM Artist",
     'unsupported SQL construct at offset 7: CASE'),
    ('SELECT ArtistId + 1 FROM Artist',
     'unsupported SQL construct at offset 16: arithmetic (+)'),
    ('SELECT ArtistId * 2 FROM Artist',
     'unsupported SQL construct at offset 16: arithmetic (*)'),
    ("SELECT Name || '!' FROM Artist",
     'unsupported SQL construct at offset 12: the concatenation operator ||'),
    ('SELECT Name FROM Artist WHERE EXISTS (SELECT 1 FROM Album)',
     'unsupported SQL construct at offset 30: EXISTS'),
    ('SELECT Name FROM Artist WHERE ArtistId IN (SELECT ArtistId FROM Album)',
     'unsupported SQL construct at offset 43: a subquery (SELECT inside the statement)'),
    ('SELECT Name FROM Artist NATURAL JOIN Album',
     'unsupported SQL construct at offset 24: NATURAL JOIN'),
    ('SELECT Name FROM Artist JOIN Album USING (ArtistId)',
     'unsupported SQL construct at offset 35: JOIN with USING (write ON)'),
    ("SELECT Name FROM Artist WHERE Name LIKE 'I%' ESCAPE '!'",
     'unsupported SQL construct at offset 45: LIKE with ESCAPE'),
    ('WITH a AS (SELECT 1) SELECT * FROM a',
     'unsupported SQL construct at offset 0: WITH (only a plain SELECT translates)'),
    ('SELECT Name FROM Artist WHERE ArtistId IS 1',
     'unsupported SQL construct at offset 39: IS with a value other than NULL (a NULL-safe comparison)'),
    ('SELECT 1 FROM Artist',
     'unsupported SQL construct at offset 7: a literal in the select list (name columns)'),
    ('SELECT Name FROM Artist WHERE 1 = ArtistId',
     'unsupported SQL construct at offset 30: a literal on the left of a condition (write the column first)'),
    ('SELECT Title, COUNT(*) FROM Album GROUP BY Title, ArtistId',
     'unsupported SQL construct at offset 34: GROUP BY more than one column'),
    ('SELECT Title FROM Album ORDER BY ArtistId, Title',
     'unsupported SQL construct at offset 24: ORDER BY more than one column'),
    ('SELECT Name FROM Artist LEFT JOIN Album ON Album.ArtistId = Artist.ArtistId',
     'unsupported SQL construct at offset 24: an outer JOIN (LEFT JOIN; only inner joins translate)'),
    ('SELECT Name FROM Artist WHERE ArtistId = 0x10',
     'unsupported SQL construct at offset 41: the number 0x10 (write it with digits and a point only)'),
    ('SELECT Name FROM Artist WHERE Name ISNULL',
     'unsupported SQL construct at offset 35: ISNULL (write IS NULL or IS NOT NULL)'),
    ('SELECT Name FROM Artist WHERE ArtistId = -ArtistId',
     'unsupported SQL construct at offset 41: arithmetic (-)'),
    ('SELECT Name FROM Artist WHERE ArtistId < 3 + 1',
     'unsupported SQL construct at offset 43: arithmetic (+)'),
    ("SELECT Name FROM Artist WHERE Name LIKE 'I_on%'",
     "unsupported SQL construct at offset 40: LIKE pattern 'I_on%' (only simple %x%, x%, %x forms translate)"),
    ('SELECT Name, COUNT(*) FROM Artist',
     'unsupported SQL construct at offset 7: a column beside an aggregate without GROUP BY'),
    ('SELECT COUNT(*), MAX(Name) FROM Artist',
     'unsupported SQL construct at offset 17: more than one aggregate without GROUP BY'),
    ('SELECT a.Name FROM Artist a JOIN Album b ON a.ArtistId = b.ArtistId AND b.AlbumId > 1',
     'unsupported SQL construct at offset 68: a JOIN ON more than one equality'),
    ('SELECT a.Name FROM Artist a JOIN Album b ON a.ArtistId > b.ArtistId',
     'unsupported SQL construct at offset 55: a JOIN ON other than one equality (non-equi JOIN)'),
    ('SELECT Name FROM Artist WHERE ArtistId = 1e0',
     'unsupported SQL construct at offset 41: the number 1e0 (write it with digits and a point only)'),
    ("SELECT Name FROM Artist WHERE Name = 'U2' COLLATE NOCASE",
     'unsupported SQL construct at offset 42: COLLATE'),
    ('SELECT BigId FROM Big WHERE Code = 12345678901234567890',
     'unsupported SQL construct at offset 35: the number 12345678901234567890 (beyond a 64-bit integer)'),
    ('SELECT AlbumId FROM Track GROUP BY AlbumId HAVING COUNT(*) BETWEEN 1 AND 5',
     'unsupported SQL construct at offset 59: BETWEEN after an aggregate (HAVING translates for a single comparison)'),
    ('SELECT AlbumId FROM Track GROUP BY AlbumId HAVING COUNT(*) NOT IN (1)',
     'unsupported SQL construct at offset 59: NOT after an aggregate (HAVING translates for a single comparison)'),
]


@pytest.fixture(scope="module")
def reference():
    db = sqlite3.connect(":memory:")
    db.executescript(FIXTURE)
    return db


@pytest.mark.parametrize("sql,message", REFUSED, ids=[c[0] for c in REFUSED])
def test_refused_by_name_where_sqlite_answers(reference, shop, sql, message):
    reference.execute(sql).fetchall()  # SQLite takes the statement: the refusal is of a construct, not a typo
    with pytest.raises(ValueError) as refused:
        _tolvo.translate(sql, "sql", shop)
    assert str(refused.value) == message
