#include "python/module_items.h"

#include <span>
#include <string>
#include <vector>

#include "core/adapter/holding.h"
#include "core/memory/out_of_memory.h"
#include "core/syntax/highlight.h"
#include "core/syntax/library_entry.h"
#include "core/text/table_css.h"
#include "open/compose/compose.h"
#include "open/dispatch.h"
#include "open/mount/mounting.h"
#include "python/binding.h"
#include "python/document.h"
#include "python/formats.h"
#include "python/quantity.h"
#include "python/run_functions.h"
#include "python/source_files.h"
#include "relational/sqlite/adapter.h"
#include "translate/translate.h"

namespace tolvo::py {

namespace {

constexpr const char* kVersion = "0.38.0";

PyObject* closes_with_table(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"query", true}};
        PyObject* given[1];
        if (!parse_arguments("closes_with_table()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> query = arg_str(given[0], "query");
        if (!query) return nullptr;
        return PyBool_FromLong(query_closes_with_table(*query));
    });
}

template <class Text>
PyObject* document_of(Text text, std::string format, bool whole_file = false, const CsvOptions* csv = nullptr) {
    auto adapter = parse_document(std::move(text), format, whole_file, csv);
    if (!adapter) {
        adapter.error().raise();
        return nullptr;
    }
    return create_document(std::move(*adapter), std::move(format));
}

PyObject* loads(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"text", true}, {"format", true}};
        PyObject* given[2];
        if (!parse_arguments("loads()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> text = arg_str(given[0], "text");
        if (!text) return nullptr;
        std::optional<std::string> format = arg_str(given[1], "format");
        if (!format) return nullptr;
        return document_of(std::move(*text), std::move(*format));
    });
}

PyObject* load(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"path", true}, {"format", false}};
        PyObject* given[2];
        if (!parse_arguments("load()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> path = arg_path(given[0], "path");
        if (!path) return nullptr;
        std::optional<std::string> format;
        if (given[1]) {
            format = arg_str(given[1], "format");
            if (!format) return nullptr;
        }
        std::optional<FileRequest> request = file_request(*path);
        if (!request) return nullptr;
        if (!format) {
            format = inferred_format(request->path);
            if (!format) return nullptr;
        }
        std::optional<SourceBytes> text = read_source_file(request->path, request->options.encoding);
        if (!text) return nullptr;
        return document_of(std::move(*text), std::move(*format), true, &request->options.csv);
    });
}

// The three flags of open and mount, converted in declaration order after
// the path argument, as the opener's options: `descend` is `graft`'s older
// name.
std::optional<OpenOptions> open_flags(std::span<PyObject*> given) {
    static constexpr const char* names[] = {"graft", "no_graft", "descend"};
    bool set[3] = {false, false, false};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!given[i]) continue;
        std::optional<bool> flag = arg_bool(given[i], names[i]);
        if (!flag) return std::nullopt;
        set[i] = *flag;
    }
    OpenOptions options;
    options.graft = set[0] || set[2];
    options.no_graft = set[1];
    return options;
}

// A Document of the opened target, its kind name as the format.
PyObject* open_target(const std::string& target, const OpenOptions& options) {
    std::expected<OpenedSource, OpenError> opened = open_source(target, options);
    if (!opened) {
        PyFailure::value_error(opened.error().display()).raise();
        return nullptr;
    }
    return create_document(std::make_unique<BoxedAdapter>(std::move(opened->adapter)), std::string(opened->kind));
}

PyObject* open_document(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"path", true}, {"graft", false}, {"no_graft", false}, {"descend", false}};
        PyObject* given[4];
        if (!parse_arguments("open()", args, kwargs, params, given)) return nullptr;
        // A str, whose name reaches the opener as the file-system encoding
        // gives it, as load's does (a name that is not UTF-8 stays bytes).
        if (!PyUnicode_Check(given[0])) {
            arg_str(given[0], "path");
            return nullptr;
        }
        std::optional<std::string> target = arg_path(given[0], "path");
        if (!target) return nullptr;
        std::optional<OpenOptions> options = open_flags(std::span(given).subspan(1));
        if (!options) return nullptr;
        return open_target(*target, *options);
    });
}

PyObject* mount(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"paths", true}, {"graft", false}, {"no_graft", false}, {"descend", false}};
        PyObject* given[4];
        if (!parse_arguments("mount()", args, kwargs, params, given)) return nullptr;
        std::optional<std::vector<std::string>> paths = extract_str_list(given[0], "paths");
        if (!paths) return nullptr;
        std::optional<OpenOptions> options = open_flags(std::span(given).subspan(1));
        if (!options) return nullptr;
        if (paths->empty()) {
            PyFailure::value_error("mount needs at least one path").raise();
            return nullptr;
        }
        if (paths->size() == 1) return open_target(paths->front(), *options);
        std::expected<MountAdapter, std::string> mounted = mount_targets(*paths, *options);
        if (!mounted) {
            PyFailure::value_error(std::move(mounted.error())).raise();
            return nullptr;
        }
        return create_document(std::make_unique<MountAdapter>(std::move(*mounted)), "mount");
    });
}

// The texts of a list metadata value; none where the value is no list of texts.
std::optional<std::vector<std::string>> metadata_texts(const Adapter& adapter, NodeId node, std::string_view key) {
    std::optional<Value> value = adapter.metadata(node, key);
    if (!value || !value->if_list()) return std::nullopt;
    std::vector<std::string> out;
    for (const Value& item : value->as_list()) {
        if (!item.if_text()) return std::nullopt;
        out.push_back(item.as_text());
    }
    return out;
}

// The relational model of an SQLite database, opened alone or grafted.
const RelationalModel* sqlite_model(const Adapter& adapter) {
    if (const SqliteAdapter* sqlite = opened_in<SqliteAdapter>(adapter)) return &sqlite->model();
    const ComposeAdapter* composed = opened_in<ComposeAdapter>(adapter);
    const auto* host = composed ? dynamic_cast<const SqliteAdapter*>(&composed->host()) : nullptr;
    return host ? &host->model() : nullptr;
}

// The tables of a document whose every table lists its columns (a database);
// none for any other document, whose query then resolves names as it runs.
std::optional<SourceSchema> document_schema(const Adapter& adapter) {
    SourceSchema schema;
    const RelationalModel* model = sqlite_model(adapter);
    for (NodeId table : adapter.children(adapter.root())) {
        std::optional<std::string> name = adapter.name(table);
        std::optional<std::vector<std::string>> columns = metadata_texts(adapter, table, "columns");
        if (!name || !columns) return std::nullopt;
        std::vector<std::string> types = metadata_texts(adapter, table, "declared-types").value_or(std::vector<std::string>{});
        if (types.size() != columns->size()) types.clear();
        std::optional<std::size_t> rowid_key;
        if (model)
            if (std::optional<std::uint32_t> key = model->rowid_key(*name)) rowid_key = *key;
        schema.tables.push_back(SourceTable{std::move(*name), std::move(*columns), std::move(types), rowid_key});
    }
    return schema;
}

PyObject* translate(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"source", true}, {"lang", true}, {"doc", false}};
        PyObject* given[3];
        if (!parse_arguments("translate()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> source = arg_str(given[0], "source");
        if (!source) return nullptr;
        std::optional<std::string> lang = arg_str(given[1], "lang");
        if (!lang) return nullptr;
        std::optional<SourceSchema> schema;
        if (given[2] && given[2] != Py_None) {
            if (*lang == "jq" || *lang == "xpath") {
                PyFailure::value_error("translate(): doc is read for SQL only").raise();
                return nullptr;
            }
            const DocumentData* data = extract_document(given[2]);
            if (!data) return nullptr;
            // A document that is no database leaves the names to be resolved as the query runs.
            schema = document_schema(*data->adapter);
        }
        auto translated = translate_query(*source, *lang, schema ? &*schema : nullptr);
        if (!translated) {
            PyFailure::value_error(translated.error()).raise();
            return nullptr;
        }
        // Each note says where the query may answer otherwise than the
        // source language; a filter that turns warnings into errors raises.
        for (const std::string& note : translated->notes)
            if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) < 0) return nullptr;
        return new_str(translated->text);
    });
}

PyObject* parse_defs(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"text", true}};
        PyObject* given[1];
        if (!parse_arguments("parse_defs()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> text = arg_str(given[0], "text");
        if (!text) return nullptr;
        auto defs = validate_defs(*text);
        if (!defs) {
            PyFailure::value_error(defs.error().display()).raise();
            return nullptr;
        }
        Py_RETURN_NONE;
    });
}

PyObject* highlight(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"query", true}};
        PyObject* given[1];
        if (!parse_arguments("highlight()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> query = arg_str(given[0], "query");
        if (!query) return nullptr;
        return new_str(highlight_query(*query));
    });
}

// A test hook: the nth allocation of this thread from now on fails (0 disarms). Answers whether
// the failure armed before was still to come, so a test can run a call with n = 1, 2, ... until
// the call no longer reaches its nth allocation. None where the module's allocation functions
// are not in use: nothing can be made to fail there.
PyObject* fail_nth_allocation_hook(PyObject*, PyObject* arg) {
    const long long n = PyLong_AsLongLong(arg);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    if (n < 0) {
        PyErr_SetString(PyExc_ValueError, "_fail_nth_allocation() takes a count of 0 or more");
        return nullptr;
    }
    if (!allocation_failure_injectable()) Py_RETURN_NONE;
    const bool pending = allocation_failure_pending();
    fail_nth_allocation(static_cast<std::size_t>(n));
    return PyBool_FromLong(pending ? 1 : 0);
}

PyMethodDef fail_nth_allocation_def = {
    "_fail_nth_allocation", fail_nth_allocation_hook, METH_O,
    "_fail_nth_allocation(n)\n--\n\n"
    "For tests: the nth allocation of this thread from now on fails as if\n"
    "memory ran out (0 disarms). Answers whether the failure armed before\n"
    "had not happened yet; None where failures cannot be injected."};

PyMethodDef closes_with_table_def = {
    "closes_with_table", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(closes_with_table)),
    METH_VARARGS | METH_KEYWORDS,
    "closes_with_table(query)\n--\n\n"
    "Whether `query` closes in `@| table` \u2014 the rule under which a\n"
    "result renders as the HTML grid in every browser host, and the\n"
    "notebook's rich display switches on the same condition."};

PyMethodDef loads_def = {
    "loads", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(loads)), METH_VARARGS | METH_KEYWORDS,
    "loads(text, format)\n--\n\n"
    "Parse `text` as `format` into a [`Document`]\n"
    "(json | yaml | toml | csv | tsv | xml | html | markdown | text).\n"
    "\n"
    "This build reads json, json2, jsonl, ndjson, yaml, toml, csv, tsv,\n"
    "xml, html, markdown (as the HTML page it renders to), text (plain\n"
    "text: a paragraph per run of non-blank lines), text-markdown\n"
    "(Markdown as prose: sections with ids, lists, quotes, code, tables,\n"
    "footnotes, links and citations), text-html (an HTML page as prose,\n"
    "its head as `::title`, `::author`, `::tags`, `::published` and\n"
    "more), corpus (plain text with\n"
    "sentences and tokens), corpus-markdown, corpus-html, conllu and\n"
    "corpus-conllu (a CoNLL-U treebank as sentences, and with every word\n"
    "an annotated token).\n"
    "An html text is read as its page: elements by tag name, attributes\n"
    "as properties, text content as values. code-c, code-rust,\n"
    "code-python and code-javascript read source code as its code\n"
    "model: definitions, imports, calls, conditionals and loops, with\n"
    "`::doc`, `::signature`, `::callee`, `::::n-params` and `::::lang`,\n"
    "and `->definition` from a call to what it names."};

PyMethodDef load_def = {
    "load", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(load)), METH_VARARGS | METH_KEYWORDS,
    "load(path, format=None)\n--\n\n"
    "Read and parse the file at `path` into a [`Document`]. The\n"
    "format is inferred from the extension unless given explicitly\n"
    "(a `.rst`, `.org` or `.tex` file, which only the text model reads,\n"
    "is refused naming the [`open`] targets that read it).\n"
    "The formats this build reads are those of [`loads`]. The options\n"
    "[`open`] takes after a file name are taken here too:\n"
    "`load(\"data.csv?delimiter=semicolon\")`, `?decimal=comma`,\n"
    "`?encoding=windows-1252`. A CSV file whose header lacks the comma\n"
    "but holds ';', tab or '|' on every line is refused, as [`open`]\n"
    "refuses it, naming the delimiter option to read it with. A file\n"
    "that cannot be read raises the\n"
    "OSError of its cause, naming the path; one that changed while it\n"
    "was read raises OSError \"the file changed while it was read: PATH\";\n"
    "one only appended to (a log being written) is read as it stood."};

PyMethodDef open_def = {
    "open", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(open_document)), METH_VARARGS | METH_KEYWORDS,
    "open(path, graft=False, no_graft=False, descend=False)\n--\n\n"
    "Open `path` with the adapter its kind calls for \u2014 the full\n"
    "local fleet:\n"
    "- a directory mounts as a filesystem tree (`graft=True`\n"
    "  grafts parseable leaves \u2014 JSON, CSV, code, \u2026 \u2014 as subtrees;\n"
    "  `descend=True` is the pre-0.24 spelling, kept as an alias);\n"
    "- `git:DIR` (`?encoding=LABEL` for the texts of files) opens the\n"
    "  repository at DIR through the `git` program: `/branches`, `/tags`,\n"
    "  `/commits` and `/HEAD`, a commit with `::author`, `::email`,\n"
    "  `::date`, `::subject`, `::message`, `::changed` and its parents as\n"
    "  links (`->parent`, `<-parent`, `-->`), `::::short`, `::::tags`,\n"
    "  `::::n-parents`, and its files as a tree whose blobs read as text;\n"
    "  only this prefix opens a repository: a directory holding `.git`\n"
    "  opens as a filesystem tree like any other;\n"
    "- `github:[OWNER[/REPO]]` and `gitlab:[PATH]` open the forge\n"
    "  through the `api` command of `gh` or `glab` (the user's own\n"
    "  login; `TOLVO_GH` / `TOLVO_GLAB` name another program): users,\n"
    "  groups and repositories or projects with their files, issues,\n"
    "  pull or merge requests, releases and pipelines, fetched 100 at a\n"
    "  time when first needed; a listing that fails fails the query;\n"
    "- `cv:DIR` or `corvanel:DIR` (`?encoding=LABEL` for content blobs)\n"
    "  opens the fact vault at DIR: `/states` (newest first, any state\n"
    "  reference names one), `/head`, `/entries` and `/paths`, an entry\n"
    "  with `::mime`, `::blob`, `::size`, `::path`, `::paths`, `::mtime`\n"
    "  and its facts as children; opening brings the vault's `index.db` up\n"
    "  to the head, the only file it writes;\n"
    "- `.vmd` / `.vmk` (and `.sfm` / `.usfm` holding vemra text) opens a\n"
    "  vemra document under the dialektos its first line declares (from\n"
    "  the document's folder, else the standard library), checked and\n"
    "  canonicalised (tables in rows and cells, taxes numbered): blocks, verse\n"
    "  and inline sims by sim name, with `::text`, `::lemma`, `::ord`,\n"
    "  `::onym`, `::genoses`, `::param`, traits such as `block`, `inline`,\n"
    "  `ref` and `dangling`, and references as links (`->*`, `<-*`,\n"
    "  `::target-->`);\n"
    "- `text:DIR`, `corpus:DIR?OPTIONS` and `lit:DIR` read a folder as\n"
    "  documents: its `.conllu` files as one treebank, else its file\n"
    "  tree with a text model under each document, read as the prefix\n"
    "  reads one file (an unreadable one is empty, `::::error` says why);\n"
    "- `koine:PATH` (`?format=KEY`, `?encoding=LABEL`,\n"
    "  `?references=STANDARD`) reads a document by importing it through\n"
    "  vemra first: a vemra document, and by its name or `format=`\n"
    "  Markdown, HTML, reStructuredText, Org, djot, USFM, FictionBook,\n"
    "  DOCX, a Lingvo DSL dictionary or the XML vocabulary (TEI, DocBook,\n"
    "  JATS, USX, OSIS, RNC, OpenCorpora, PROIEL) an `.xml` file declares;\n"
    "  a format it cannot import is refused with the reading that takes it;\n"
    "- `lit:PATH?OPTIONS` reads one literary edition (TEI, USX, OSIS,\n"
    "  USFM, FictionBook, RNC, OpenCorpora, PROIEL or a vemra document, by\n"
    "  `format=`, the extension or the vocabulary the file declares;\n"
    "  `scheme=` goes to the importer) and segments it as `corpus:` does;\n"
    "  office documents, dictionaries, archives and plain prose are refused\n"
    "  with the prefix that reads them;\n"
    "- `no_graft=True` disables grafting entirely: archive members\n"
    "  stay opaque entries (the tar -t view, but a tar's symbolic\n"
    "  links are left out, and hidden members kept);\n"
    "- `.db` / `.sqlite` / `.sqlite3` opens SQLite;\n"
    "- `.lusp` / `.musp` / `.wusp` mounts typed lusp (units, instants,\n"
    "  durations \u2014 type and unit libraries resolve through the\n"
    "  registries of the `lusp.lusp` beside the document): namespaces\n"
    "  are nodes, data points leaves with typed values, and\n"
    "  `::::type`, `::::unit`, `::::source`, `::::sources`,\n"
    "  `::::timestamp`, `::::dpid` and `::::source-uri` read a point's\n"
    "  type, unit and provenance;\n"
    "- `.zip` / `.tar` / `.tgz` / `.tar.gz` mounts the archive, its\n"
    "  parseable entries grafted;\n"
    "- `.cbor` reads the CBOR item: map keys and array positions\n"
    "  name the nodes, `::::type`, `::::tag` and `::::length` give\n"
    "  its CBOR type, tag and length (`json2:PATH` keeps scalar\n"
    "  members as properties);\n"
    "- `.tolvo` (any case) opens the query it holds as a tree: every\n"
    "  construct a node named by its kind (`query`, `branch`, `step`,\n"
    "  `cmd`, `literal`, \u2026) with its parameters as properties, and\n"
    "  `-->` from a recall leads to the push that sets its register;\n"
    "- `.xlsx`, `.ods` and `.xls` open the workbook: a table a sheet,\n"
    "  columns named by its first row, rows named 2, 3, \u2026;\n"
    "- `postgresql://\u2026`, `postgres://\u2026` or `host=\u2026` connects to\n"
    "  the database: the base tables of schema public, rows named by\n"
    "  their one-column primary key, foreign keys as references; TLS\n"
    "  verified against the system's authorities for every host off\n"
    "  this machine unless the target sets `sslmode`, and a password\n"
    "  from any source only with `sslmode=verify-full`; counts past one\n"
    "  comparison and `sum`, `min`, `max` of number columns are\n"
    "  computed by the server, a `sum` as binary floats in key order\n"
    "  (a `numeric` column's may differ from psql's exact sum in the\n"
    "  last places); `numeric` and time values reach Python as texts;\n"
    "  source-code extensions (`.rs`,\n"
    "  `.py`, `.js`, `.c`, \u2026) parse to a syntax arbor: nodes named\n"
    "  by their tree-sitter kind, fields as properties giving their\n"
    "  child's text, `::::field`, `::::start-line`, `::::end-line` and\n"
    "  `::::n-children`; `code:PATH` reads the file as its code model\n"
    "  (as `loads` with a code format);\n"
    "- `neo4j://[USER:PASS@]HOST[:7474][/DB][?key=PROP]` (or\n"
    "  `neo4j+s://`, over TLS) connects to a Neo4j database: labels, their\n"
    "  nodes named by the key property, properties, relationships as\n"
    "  links and backlinks (`->TYPE`, `<-TYPE`, `$-::prop`);\n"
    "- `memgraph://[USER:PASS@]HOST[:7687][?key=PROP&db=NAME]` (or\n"
    "  `memgraph+s://`, Bolt over TLS) connects to a Memgraph database over\n"
    "  Bolt, shown the same way; dates and times read as RFC 3339 texts,\n"
    "  durations as `[seconds, nanoseconds]`, maps as JSON texts;\n"
    "- `falkor://[USER:PASS@]HOST[:6379]/GRAPH[?key=PROP]` (or\n"
    "  `falkors://`, over TLS) connects to a FalkorDB graph, shown as a\n"
    "  Neo4j database is; queries go read-only, strings stay text;\n"
    "- `age://[USER[:PASS]@]HOST[:5432]/DB/GRAPH[?key=PROP]` connects\n"
    "  to an Apache AGE graph inside PostgreSQL, shown as a Neo4j\n"
    "  database is (`::::id` and `::::label` on a vertex); the password\n"
    "  may come from `TOLVO_AGE_PASS` or `PGPASSWORD`, and a host off\n"
    "  this machine is reached over TLS verified against the system's\n"
    "  authorities (`sslmode=`, `sslrootcert=` as for PostgreSQL);\n"
    "- `redis://[USER:PASS@]HOST[:6379][/DB][?scan=PATTERN]` (or\n"
    "  `rediss://`, over TLS checked against the system's authorities,\n"
    "  or the file `SSL_CERT_FILE` names) shows the key names split on\n"
    "  `:` as a tree with each key's content below it: a string's text\n"
    "  (a JSON object or array as its members), hash fields, list and\n"
    "  set items, sorted-set members (`::::score`) and stream entries\n"
    "  (`::::ts`); `::::type`, `::::key` and `::::ttl` read a key's type,\n"
    "  name and time to live;\n"
    "- `neptune://HOST[:8182][?region=R&key=PROP]` connects to an Amazon\n"
    "  Neptune graph over signed HTTPS (`endpoint=URL`: https, or http to\n"
    "  a loopback host) and shows it as a Neo4j database shows, with\n"
    "  `::::id` and `::::labels` on a node;\n"
    "- `dynamodb:[REGION][?endpoint=URL]` opens a DynamoDB region, its\n"
    "  requests signed with the AWS credentials of the environment or\n"
    "  `~/.aws`: tables, items named by their hash key, attributes (maps\n"
    "  and lists as children), `::::hash-key`, `::::range-key`,\n"
    "  `::::table`, and `::ref_id-->` reading the item it names; the\n"
    "  endpoint is https, or http to a loopback host;\n"
    "- `arango://[USER:PASS@]HOST[:8529]/DB` (or `arango+s://`, over TLS,\n"
    "  which a login to another machine needs; the password may come from\n"
    "  `TOLVO_ARANGO_PASS`) connects to an ArangoDB database: document\n"
    "  collections, their documents named by key, attributes at any depth,\n"
    "  edge collections as links and backlinks with `$-::attr`, `::::id`,\n"
    "  `::::rev` and a collection's `::::n-rows`;\n"
    "- `sparql:URL[#limit=N&key=PRED&lang=L]` reads a SPARQL 1.1 endpoint:\n"
    "  the classes its data uses, their instances (at most `limit`, 1000),\n"
    "  named by the `key` label (`rdfs:label`, `skos:prefLabel`, …) in\n"
    "  language `lang` (en) or by their IRI's local name, literal values as\n"
    "  properties, IRI values as links, `::::iri`, a class's `::::n-rows`\n"
    "  and `::::complete`; blank nodes are left out;\n"
    "- `cosmos://ACCOUNT/DATABASE[?endpoint=URL]` opens a Cosmos DB\n"
    "  database, its requests signed with the master key in\n"
    "  `AZURE_COSMOS_KEY`: containers, documents named by their id,\n"
    "  members (objects and arrays as children, the service's `_`\n"
    "  members hidden), `::::ts`, `::::rid`, `::::etag`, and\n"
    "  `::ref_id-->` reading the document it names; the endpoint is\n"
    "  https (checked against the system's roots or `SSL_CERT_FILE`), or\n"
    "  http to a loopback host;\n"
    "- `firestore://PROJECT/DATABASE[?account=EMAIL]` opens a Firestore\n"
    "  database: collections, documents, typed fields (maps and arrays as\n"
    "  children, references followed with `-->` and `->`), `::::n-fields`;\n"
    "  `datastore://PROJECT[/DATABASE][?account=EMAIL]` a Datastore one:\n"
    "  kinds, entities, properties, keys followed the same way,\n"
    "  `::::n-entities`. The token is `TOLVO_GCP_TOKEN` or what `gcloud\n"
    "  auth print-access-token` prints (`TOLVO_GCLOUD` names another\n"
    "  program); `FIRESTORE_EMULATOR_HOST` and `DATASTORE_EMULATOR_HOST`\n"
    "  send the requests to an emulator on this machine;\n"
    "- `firebase://HOST/PATH[?QUERY]` opens one location of a Firebase\n"
    "  Realtime Database, each location read (`shallow=true`, QUERY such as\n"
    "  `auth=TOKEN` after it) when a query first needs it and kept: objects\n"
    "  and arrays as children (numeric keys first, by number), scalars as\n"
    "  values, `::key` the scalar at a child, `::ref-->users` the record\n"
    "  `/users/VALUE`, `::::length`, `::::path`, `::::type`; a location\n"
    "  answered 401 lists nothing but is reached by name, a root answered\n"
    "  401 fails the open; `FIREBASE_DATABASE_EMULATOR_HOST` sends the\n"
    "  requests to an emulator on this machine;\n"
    "- `gsheet://SPREADSHEET_ID[?key=APIKEY]` reads every sheet of a Google\n"
    "  Sheets spreadsheet at once into tables (a sheet's first row names the\n"
    "  columns, the rows below are named 2, 3, \u2026), with the API key from\n"
    "  `key=` or `TOLVO_GSHEET_KEY` and the bearer token from\n"
    "  `TOLVO_GCP_TOKEN`;\n"
    "- `ldap://[USER:PASS@]HOST[:389]/BASE_DN` (or `ldaps://`, over TLS,\n"
    "  which a password sent to another machine needs) shows the\n"
    "  directory below BASE_DN: entries named by their first RDN,\n"
    "  attributes by name, object classes as traits, `::::dn`,\n"
    "  `::::n-attrs`, and `member`, `manager`, `seealso`, ... DNs as\n"
    "  links both ways;\n"
    "- `k8s:[CONTEXT]` (or `kubernetes:`) shows a Kubernetes cluster\n"
    "  through `kubectl get --raw` (`TOLVO_KUBECTL` names the program):\n"
    "  resources, their objects (also per namespace), fields, owners and\n"
    "  nodes as links; Secret values read as `<redacted N bytes>`;\n"
    "- `cwl:[GROUP]?since=1h&until=ISO&limit=N&filter=PATTERN` (or\n"
    "  `cloudwatch:`) reads a window of CloudWatch Logs events once, signed\n"
    "  like DynamoDB; `since=` or `limit=` must bound it. Each event is an\n"
    "  `entry` with `::timestamp`, `::logStream`, `::::id`, `::::stream`,\n"
    "  `::::received` and `::::group`, its text as its value, a JSON message\n"
    "  as fields; without a GROUP the root lists the log groups, each read\n"
    "  when first entered;\n"
    "- `kafka://[USER:PASS@]HOST:PORT[,HOST:PORT\u2026][?topics=A,B&from=T&until=T]`\n"
    "  (or `kafka:`) connects to a Kafka cluster: its topics (`__` ones with\n"
    "  `internal=1`; a topic named but missing fails the opening), each\n"
    "  topic's records inside the `from=`/`until=` window (ISO instants or\n"
    "  epoch milliseconds) read when first entered, named by their keys,\n"
    "  JSON values as members, `::::ts`, `::::key`, `::::offset`,\n"
    "  `::::partition` and headers (a repeated one as a list) as metadata;\n"
    "  `tls=1` for TLS against the system's roots, `sasl=` (scram-sha-256,\n"
    "  scram-sha-512, plain) for a login, which goes off this machine only\n"
    "  over TLS;\n"
    "- `mail:PATH` (`?encoding=LABEL`) reads a Maildir directory (`cur/`\n"
    "  and `new/`) or an mbox file whole: messages named by their file or\n"
    "  number, header fields as lower-case properties (`::subject`, RFC\n"
    "  2047 words decoded), the body as the value, `::::date`, `::::epoch`,\n"
    "  `::::new`, `::::encoding`, `::::replaced`, `::::n-headers`, and\n"
    "  replies linked by `in-reply-to` both ways (`->`, `<-`, `-->`);\n"
    "- `imap[s]://[USER[:PASS]@]HOST[:PORT][/FOLDER]` shows IMAP folders and\n"
    "  their messages by UID through the `curl` program, read the same way\n"
    "  (`::::uid`, a folder's `::::n-messages`), without marking any seen;\n"
    "  the login comes from the target or `TOLVO_IMAP_USER` and\n"
    "  `TOLVO_IMAP_PASS`, else `~/.netrc`,\n"
    "  reaches curl on its standard input only, and travels to another\n"
    "  machine only over TLS (`imaps://`, or STARTTLS for `imap://`);\n"
    "- `gcl:PROJECT?since=1h&until=ISO&limit=N&filter=EXPR&order=desc`\n"
    "  (or `gcplogs:`) reads Cloud Logging entries through `gcloud logging\n"
    "  read` (`TOLVO_GCLOUD` names another program); `ddl:?since=1h&query=Q&\n"
    "  limit=N` (or `datadog:`) Datadog Logs with `DD_API_KEY` and\n"
    "  `DD_APP_KEY` (`site=`, `DD_SITE`); `cfl:ZONE?since=1h&until=ISO&\n"
    "  limit=N&fields=A,B` (or `cflogs:`) a Cloudflare Logpull slice with\n"
    "  `CLOUDFLARE_API_TOKEN`, ending 65 s before now at the latest;\n"
    "  `azl:WORKSPACE?table=T[,U]&since=1h&limit=N&filter=KQL` (or\n"
    "  `azlogs:`) Azure Log Analytics rows with `AZURE_LOG_TOKEN` or the\n"
    "  token of `az` (`TOLVO_AZ`). Each must be bounded by `since=` or\n"
    "  `limit=` (Cloudflare by `since=`); each record is an `entry` in time\n"
    "  order, its message its value, its severity a trait and\n"
    "  `::::severity`; `endpoint=` is https, or http to this machine;\n"
    "- `web:site.db` or `web:postgresql://\u2026` opens a saved website\n"
    "  kept in page-store tables, and `web:FOLDER` or `web:ARCHIVE`\n"
    "  (`?base=URL`, `?encoding=LABEL`) one of saved HTML pages, built\n"
    "  in memory: `/sites/HOST/pages/\u2026`, categories and tags, each\n"
    "  page's text below it, links both ways, degrees and PageRank;\n"

    "- anything else falls back to text parsing by extension, as\n"
    "  [`load`] does; a file that no plain reader takes, only the text\n"
    "  model (`.rst`, `.org`, `.tex`, ...), is refused naming the\n"
    "  `koine:` or `text:` target that reads it.\n"
    "\n"
    "This build reads JSON, JSON Lines, YAML, TOML, XML, HTML, CSV and TSV\n"
    "files (by name or content, `json2:PATH`, and `-` for standard input;\n"
    "an HTML file's charset from its meta tag),\n"
    "CBOR files (`.cbor` and `json2:PATH`), lusp documents (`.lusp`,\n"
    "`.wusp`, `.musp`), `.pdf` files as their object\n"
    "tree (the trailer and the objects, references as links) and under\n"
    "`text:PATH` as outline sections or pages of their text lines, `.djvu`\n"
    "files under `text:PATH` as bookmark sections, pages and text zones, `.tolvo`\n"
    "query files, `lines:PATH`, Markdown files (`.md`, as their HTML page),\n"
    "plain text (`.txt` and `text:PATH`, which reads by kind and extension:\n"
    "Markdown and HTML as prose, RTF in its declared code page, Word `.docx`\n"
    "documents as sections, lists, tables, notes, links and citations,\n"
    "OpenDocument `.odt`, `.sxw` and `.fodt` texts and UOF `.uof` and\n"
    "`.uot` documents alike, Word 97 `.doc` files as paragraphs and\n"
    "footnotes, HWPX `.hwpx` and HWP 5 `.hwp` files as sections, lists,\n"
    "tables, notes and links, OFD `.ofd` files as outline sections or\n"
    "pages of their text lines, EPUB books as one model over their spine\n"
    "with links between chapters resolved; LaTeX `.tex` and `.latex` as\n"
    "prose, UTF-8 with bad bytes as U+FFFD; vemra documents, BibTeX\n"
    "`.bib` files, USFM, FictionBook, Lingvo DSL dictionaries and the XML\n"
    "vocabularies an `.xml` file declares through the koine route),\n"
    "with `?encoding=LABEL` and `?references=STANDARD` (gost, gb7714,\n"
    "cmos, ams: the reference list as `bib` blocks, its citations as\n"
    "`cit` blocks linked to them), and `serve:COMMAND`: `sh -c` runs\n"
    "the command for as long as the document lives, and the program\n"
    "answers the served-adapter protocol (JSON lines or musp frames) on\n"
    "its standard input and output; never pass an untrusted target. A bucket\n"
    "target (`gs://BUCKET/PREFIX`, `s3://BUCKET/PREFIX`,\n"
    "`az://ACCOUNT/CONTAINER/PREFIX`) opens one prefix as a tree of\n"
    "`<prefix>` and `<object>` nodes, listed and downloaded when first\n"
    "walked, with `::::key`, `::::size` and `::::updated`; options\n"
    "`auth`, `account`, `region`, `anon`, `endpoint` (https, or http\n"
    "to a loopback host) and last `sas`, which takes the rest. Any other\n"
    "kind raises ValueError naming the adapter that is not available yet."};

PyMethodDef mount_def = {
    "mount", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(mount)), METH_VARARGS | METH_KEYWORDS,
    "mount(paths, graft=False, no_graft=False, descend=False)\n--\n\n"
    "Mount several sources under one root \u2014 the multi-source\n"
    "document, so a single query can correlate across them (a YAML\n"
    "fleet `<=>` a SQLite CMDB). Each source is addressed by its file\n"
    "stem: `mount([\"fleet.yaml\", \"cmdb.db\"])` answers `/fleet/...`\n"
    "and `/cmdb/...`, and a prefix and the options after a `?` are set\n"
    "aside (`mail:inbox` mounts as `/inbox`, `text:README?encoding=latin1`\n"
    "as `/README`). A single path just [`open`]s (keeping its typed\n"
    "rendering). `graft` grafts parseable leaves under directory\n"
    "mounts; `no_graft` holds every boundary opaque. (`descend` is\n"
    "the pre-0.24 spelling of `graft`, kept as an alias.)"};

PyMethodDef translate_def = {
    "translate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(translate)), METH_VARARGS | METH_KEYWORDS,
    "translate(source, lang, doc=None)\n--\n\n"
    "Translate a jq filter, an XPath 1.0 expression, or a SQL SELECT\n"
    "into Tolvo query text (`lang` = \"jq\" | \"xpath\" | \"sql\"), to run\n"
    "with any `Document` method. A construct with no Tolvo form raises\n"
    "`ValueError` naming it (\"unsupported jq construct at offset 0: the\n"
    "limit function\"); offsets count characters from 0.\n"
    "Where the query may still answer otherwise than the source\n"
    "language, each note saying so is issued as a `UserWarning`\n"
    "(catch them with `warnings.catch_warnings(record=True)`).\n"
    "For SQL, `doc` is the database the query will run over: names then\n"
    "resolve as SQLite resolves them (\"no such table: X\" where one is\n"
    "missing) and values compare by each column's declared type."};

PyMethodDef parse_defs_def = {
    "parse_defs", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_defs)),
    METH_VARARGS | METH_KEYWORDS,
    "parse_defs(text)\n--\n\n"
    "Validate `text` as a definitions file \u2014 `def`/`macro` statements\n"
    "only, `#` line comments allowed \u2014 raising ValueError on the first\n"
    "malformed statement."};

PyMethodDef highlight_def = {
    "highlight", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(highlight)), METH_VARARGS | METH_KEYWORDS,
    "highlight(query)\n--\n\n"
    "Colorize a Tolvo query with ANSI escapes \u2014 the terminal\n"
    "syntax highlighter\n"
    "\n"
    "Honors nothing about the terminal itself (no TTY or\n"
    "NO_COLOR checks); the caller decides whether to emit it."};

bool add_function(PyObject* module, PyMethodDef& def) {
    PyObject* name = PyUnicode_FromString("_tolvo");
    if (!name) return false;
    PyObject* function = PyCFunction_NewEx(&def, nullptr, name);
    Py_DECREF(name);
    if (!function) return false;
    const int added = PyModule_AddObjectRef(module, def.ml_name, function);
    Py_DECREF(function);
    return added == 0;
}

}  // namespace

bool add_module_items(PyObject* module) {
    if (PyModule_AddStringConstant(module, "__version__", kVersion) < 0) return false;
    PyObject* css = new_str(kTableCss);
    if (!css) return false;
    const int added = PyModule_AddObjectRef(module, "TABLE_CSS", css);
    Py_DECREF(css);
    if (added < 0) return false;
    if (!add_function(module, closes_with_table_def)) return false;
    if (!add_document_class(module)) return false;
    if (!add_quantity_class(module)) return false;
    if (!add_function(module, loads_def)) return false;
    if (!add_function(module, load_def)) return false;
    if (!add_function(module, open_def)) return false;
    if (!add_function(module, mount_def)) return false;
    if (!add_function(module, translate_def)) return false;
    if (!add_function(module, parse_defs_def)) return false;
    if (!add_function(module, highlight_def)) return false;
    if (!add_function(module, run_def)) return false;
    if (!add_function(module, run_file_def)) return false;
    if (!add_function(module, fail_nth_allocation_def)) return false;
    return true;
}

}  // namespace tolvo::py
