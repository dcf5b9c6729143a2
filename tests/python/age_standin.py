"""A stand-in for the Apache AGE extension inside the throwaway PostgreSQL server of pg_server: what the
adapter's queries cannot tell apart from AGE. A library with nothing but the module magic, so that
LOAD 'age' works; the schema ag_catalog with the catalogue tables ag_graph and ag_label and the type
agtype (a domain over text); and ag_catalog.cypher(name, text, agtype), which answers each Cypher text
(and parameter map) with the rows a test filed for it, fails as a test asks, logs what it was asked, and
refuses a query of a session whose search path the setup did not set. AGE takes the Cypher text as a
cstring, which no SQL or PL/pgSQL function can; a dollar-quoted constant reads as either. The server's
own SQL parser reads the setup batch, the wrapper, its quoting and its parameters."""

import json
import os
import shutil
import subprocess

import pg_server

MODULE_C = '#include "postgres.h"\n#include "fmgr.h"\n\nPG_MODULE_MAGIC;\n'

SCHEMA_SQL = r"""
CREATE SCHEMA ag_catalog;
CREATE TABLE ag_catalog.ag_graph (graphid oid PRIMARY KEY, name name NOT NULL UNIQUE);
CREATE TABLE ag_catalog.ag_label (name name NOT NULL, graph oid NOT NULL, kind "char" NOT NULL);
CREATE DOMAIN ag_catalog.agtype AS text;
CREATE TABLE ag_catalog.answers (graph name, query text, params text, ncols int, fail text);
CREATE TABLE ag_catalog.answer_rows (graph name, query text, params text, ord int, cells text[]);
CREATE TABLE ag_catalog.asked (n serial, graph name, query text, params text);
CREATE FUNCTION ag_catalog.cypher(graph_name name, query_string text, params ag_catalog.agtype DEFAULT NULL)
RETURNS SETOF record LANGUAGE plpgsql AS $f$
#variable_conflict use_variable
DECLARE
  answer ag_catalog.answers;
  columns text;
BEGIN
  IF current_setting('search_path') <> 'ag_catalog, "$user", public' THEN
    RAISE EXCEPTION 'the search path is %', current_setting('search_path');
  END IF;
  IF NOT EXISTS (SELECT 1 FROM ag_catalog.ag_graph g WHERE g.name = graph_name) THEN
    RAISE EXCEPTION 'graph "%" does not exist', graph_name;
  END IF;
  INSERT INTO ag_catalog.asked (graph, query, params) VALUES (graph_name, query_string, params::text);
  SELECT * INTO answer FROM ag_catalog.answers a
   WHERE a.graph = graph_name AND a.query = query_string AND a.params IS NOT DISTINCT FROM params::text;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no answer filed for % with %', query_string, coalesce(params::text, 'no parameters');
  END IF;
  IF answer.fail IS NOT NULL THEN
    RAISE EXCEPTION '%', answer.fail;
  END IF;
  SELECT string_agg(format('cells[%s]::ag_catalog.agtype', i), ', ') INTO columns FROM generate_series(1, answer.ncols) i;
  RETURN QUERY EXECUTE format('SELECT %s FROM ag_catalog.answer_rows WHERE graph = $1 AND query = $2 '
                              'AND params IS NOT DISTINCT FROM $3 ORDER BY ord', columns)
    USING graph_name, query_string, params::text;
END $f$;
"""


def build_module(folder):
    """Compiles the no-op library age.so into the folder."""
    pg_config = shutil.which("pg_config")
    if pg_config is None:
        raise RuntimeError("pg_config (postgresql-server-dev) builds the AGE stand-in")
    include = subprocess.run([pg_config, "--includedir-server"], check=True, capture_output=True,
                             text=True).stdout.strip()
    source = os.path.join(folder, "age.c")
    with open(source, "w") as f:
        f.write(MODULE_C)
    subprocess.run(["cc", "-shared", "-fPIC", "-I", include, "-o", os.path.join(folder, "age.so"), source],
                   check=True, capture_output=True)
    os.chmod(os.path.join(folder, "age.so"), 0o755)


def literal(text):
    """An SQL string constant that reads the same whatever standard_conforming_strings says."""
    if text is None:
        return "NULL"
    return "E'" + text.replace("\\", "\\\\").replace("'", "''") + "'"


def install(server, database, graphs, **settings):
    """Makes the database with the stand-in. `graphs` maps a graph name to (labels, answers): labels a list of
    (name, kind) rows, answers a list of (query, params or None, ncols, rows) with each row a list of cell
    texts (None for NULL). `settings` are the database's own server settings."""
    server.psql("postgres", f'CREATE DATABASE "{database}"')
    settings["dynamic_library_path"] = server.dir + ":$libdir"
    for name, value in settings.items():
        server.psql("postgres", f'ALTER DATABASE "{database}" SET {name} = {literal(value)}')
    sql = [SCHEMA_SQL]
    for graphid, (graph, (labels, answers)) in enumerate(graphs.items(), 1):
        sql.append(f"INSERT INTO ag_catalog.ag_graph VALUES ({graphid}, {literal(graph)});")
        for name, kind in labels:
            sql.append(f"INSERT INTO ag_catalog.ag_label VALUES ({literal(name)}, {graphid}, {literal(kind)});")
        for query, params, ncols, rows in answers:
            sql.append(f"INSERT INTO ag_catalog.answers VALUES ({literal(graph)}, {literal(query)}, "
                       f"{literal(params)}, {ncols}, NULL);")
            for ord, cells in enumerate(rows):
                array = "ARRAY[" + ", ".join(literal(c) for c in cells) + "]::text[]"
                sql.append(f"INSERT INTO ag_catalog.answer_rows VALUES ({literal(graph)}, {literal(query)}, "
                           f"{literal(params)}, {ord}, {array});")
    server.psql(database, "\n".join(sql))


def set_failure(server, database, query, message):
    """Makes the query fail with the message from now on (None: answer again)."""
    server.psql(database, f"UPDATE ag_catalog.answers SET fail = {literal(message)} WHERE query = {literal(query)}")


def asked(server, database):
    """What cypher was asked, in order: (graph, query, params) rows."""
    env = dict(os.environ, PGPASSWORD=pg_server.PASSWORD)
    sql = "SELECT coalesce(json_agg(json_build_array(graph, query, params) ORDER BY n), '[]') FROM ag_catalog.asked"
    out = subprocess.run(["psql", "-X", "-q", "-t", "-A", "-h", "127.0.0.1", "-p", str(server.port),
                          "-U", pg_server.USER, "-d", database, "-c", sql],
                         check=True, capture_output=True, text=True, env=env).stdout.strip()
    return [tuple(row) for row in json.loads(out)]
