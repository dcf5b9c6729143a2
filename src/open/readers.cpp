#include "open/readers.h"

#include <array>
#include <filesystem>

#include "code/model/code_model.h"
#include "code/tree/syntax_tree.h"
#include "core/target/path_parts.h"
#include "core/reflect/tree.h"
#include "files/archive/archive.h"
#include "files/fs/adapter.h"
#include "files/objstore/adapter.h"
#include "formats/csv/adapter.h"
#include "formats/cbor/adapter.h"
#include "formats/html/adapter.h"
#include "formats/json/adapter.h"
#include "formats/lines/adapter.h"
#include "formats/lusp/adapter.h"
#include "formats/pdf/adapter.h"
#include "core/io/read_file.h"
#include "core/memory/out_of_memory.h"
#include "formats/toml/reader.h"
#include "formats/xml/adapter.h"
#include "formats/yaml/reader.h"
#include "graph/age/adapter.h"
#include "graph/arangodb/adapter.h"
#include "relational/corvanel/adapter/adapter.h"
#include "forges/git/adapter.h"
#include "forges/github/adapter.h"
#include "forges/gitlab/adapter.h"
#include "graph/memgraph/adapter.h"
#include "graph/falkordb/adapter.h"
#include "graph/neo4j/adapter.h"
#include "graph/neptune/adapter.h"
#include "libs/vemra/adapter/adapter.h"
#include "graph/sparql/adapter.h"
#include "logs/azure/azure.h"
#include "logs/cloudflare/cloudflare.h"
#include "logs/cloudwatch/adapter.h"
#include "logs/datadog/datadog.h"
#include "logs/gcl/gcl.h"
#include "open/content_tests.h"
#include "open/corpus/options.h"
#include "open/koine/routes.h"
#include "open/serve/adapter.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"
#include "text/model/model.h"
#include "text/readers/html/html_text.h"
#include "text/readers/markdown/markdown.h"
#include "relational/gsheet/adapter.h"
#include "relational/postgres/adapter.h"
#include "relational/sqlite/adapter.h"
#include "stores/cosmos/adapter.h"
#include "stores/datastore/adapter.h"
#include "stores/dynamodb/adapter.h"
#include "stores/firebase/adapter.h"
#include "stores/firestore/adapter.h"
#include "stores/gsheet/sheets.h"
#include "stores/redis/adapter.h"
#include "relational/xlsx/adapter.h"
#include "services/kafka/adapter.h"
#include "services/mail/imap.h"
#include "services/mail/mailbox.h"
#include "services/kubernetes/adapter.h"
#include "services/ldap/adapter.h"
#include "web/opener.h"

namespace tolvo {

namespace {

using JsonParse = std::expected<JsonAdapter, json::JsonError> (*)(std::string_view, bool);

template <JsonParse Parse>
std::expected<ReadAdapter, std::string> read_json_family(const ReaderInput& input) {
    std::expected<JsonAdapter, json::JsonError> adapter = Parse(input.content, input.member_keys);
    if (!adapter) return std::unexpected(adapter.error().text());
    return ReadAdapter(std::move(*adapter));
}

using JsonTextParse = std::expected<JsonAdapter, json::JsonError> (*)(std::string_view, bool, bool, bool);

// JSON and JSON Lines read a consumed text as they pass it, and check the strings of a text only
// where it was not checked as a whole.
template <JsonTextParse Parse>
std::expected<ReadAdapter, std::string> read_json_text(const ReaderInput& input) {
    std::expected<JsonAdapter, json::JsonError> adapter =
        Parse(input.content, input.member_keys, input.consumed, input.utf8);
    if (!adapter) return std::unexpected(adapter.error().text());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_cbor(const ReaderInput& input) {
    std::expected<CborAdapter, std::string> adapter = CborAdapter::open(input.content, input.member_keys);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

// By the file's extension: a lusp source is compiled, a stream with variables expanded, and
// anything else read as a canonical stream; the file's directory holds its configuration.
std::expected<ReadAdapter, std::string> read_lusp(const ReaderInput& input) {
    const std::string extension = lower_extension(input.target).value_or("");
    // A bare file name lies in the working directory, whose "lusp.lusp" then applies.
    std::string directory = std::filesystem::path(std::string(input.target)).parent_path().string();
    if (directory.empty() && !input.target.empty()) directory = ".";
    std::optional<std::string> dir = directory.empty() ? std::nullopt : std::optional<std::string>(directory);
    std::expected<LuspAdapter, lusp::LuspError> adapter =
        extension == "lusp"   ? LuspAdapter::open_lusp_source(input.content, std::move(dir))
        : extension == "wusp" ? LuspAdapter::open_wusp_stream(input.content, std::move(dir))
                              : LuspAdapter::open_musp_stream(input.content, std::move(dir));
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_lines(const ReaderInput& input) {
    return ReadAdapter(LinesAdapter::open(input.content));
}

// A target's table, and a file's read whole, refuse a header that lacks its
// delimiter; a text given with a format name reads tolerantly.
std::expected<ReadAdapter, std::string> read_csv(const ReaderInput& input) {
    SourceBytes* owner = input.consumed ? input.owner : nullptr;
    std::expected<CsvAdapter, CsvError> adapter =
        input.source       ? parse_csv(input.content, input.delimiter, input.source->csv, owner)
        : input.whole_file ? parse_csv(input.content, input.delimiter, CsvOptions{}, owner)
                           : parse_csv_tolerant(input.content, input.delimiter, owner);
    if (!adapter) return std::unexpected(adapter.error().message);
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_xml(const ReaderInput& input) {
    std::expected<XmlAdapter, xml::XmlError> adapter = parse_xml(input.content);
    if (!adapter) return std::unexpected(std::move(adapter.error().message));
    return ReadAdapter(std::move(*adapter));
}

// Paragraphs at blank lines.
std::expected<ReadAdapter, std::string> read_plain_text(const ReaderInput& input) {
    return ReadAdapter(TextModel::from_plain_text(input.content));
}

// Paragraphs at blank lines, with sentences and tokens found when first asked.
std::expected<ReadAdapter, std::string> read_corpus_text(const ReaderInput& input) {
    TextModel model = TextModel::from_plain_text(input.content);
    model.segment_default();
    return ReadAdapter(std::move(model));
}

std::expected<ReadAdapter, std::string> read_conllu_text(const ReaderInput& input) {
    std::expected<TextModel, std::string> model = TextModel::from_conllu(input.content);
    if (!model) return std::unexpected(std::move(model.error()));
    return ReadAdapter(std::move(*model));
}

std::expected<ReadAdapter, std::string> read_conllu_corpus(const ReaderInput& input) {
    std::expected<TextModel, std::string> model = TextModel::from_conllu_corpus(input.content);
    if (!model) return std::unexpected(std::move(model.error()));
    return ReadAdapter(std::move(*model));
}

std::expected<ReadAdapter, std::string> read_corpus_source(const ReaderInput& input) {
    SourceOptions source = input.source ? *input.source : SourceOptions{};
    std::expected<TextModel, OpenError> model = open_corpus(input.target, input.open && input.open->allow_shell, source);
    if (!model) return std::unexpected(model.error().display());
    return ReadAdapter(std::move(*model));
}

// A document imported through vemra, with the standard its own options name.
std::expected<ReadAdapter, std::string> read_koine(const ReaderInput& input) {
    SourceOptions source = input.source ? *input.source : SourceOptions{};
    std::expected<TextModel, OpenError> model = open_koine(input.target, source);
    if (model) model = apply_reference_standard(std::move(*model), source);
    if (!model) return std::unexpected(model.error().display());
    return ReadAdapter(std::move(*model));
}

std::expected<ReadAdapter, std::string> read_lit_source(const ReaderInput& input) {
    SourceOptions source = input.source ? *input.source : SourceOptions{};
    std::expected<TextModel, OpenError> model =
        open_lit_source(input.target, input.open && input.open->allow_shell, source);
    if (!model) return std::unexpected(model.error().display());
    return ReadAdapter(std::move(*model));
}

// A query file opens as the reflected tree of its query.
std::expected<ReadAdapter, std::string> read_tolvo(const ReaderInput& input) {
    std::expected<TolvoTree, TolvoError> tree = TolvoTree::from_query_text(input.content);
    if (!tree) return std::unexpected(tree.error().display());
    return ReadAdapter(std::move(*tree));
}

// Every text is a page: the HTML5 parse recovers from every error.
std::expected<ReadAdapter, std::string> read_html(const ReaderInput& input) {
    return ReadAdapter(parse_html(input.content));
}

// Markdown opens as the page it renders to.
std::expected<ReadAdapter, std::string> read_markdown(const ReaderInput& input) {
    return ReadAdapter(parse_html(markdown_html(input.content)));
}

// Every text is a Markdown document: markup the parser does not know stays text.
std::expected<ReadAdapter, std::string> read_markdown_prose(const ReaderInput& input) {
    return ReadAdapter(read_markdown_text(input.content));
}

// Markdown as prose, with sentences and tokens found when first asked.
std::expected<ReadAdapter, std::string> read_markdown_corpus(const ReaderInput& input) {
    TextModel model = read_markdown_text(input.content);
    model.segment_default();
    return ReadAdapter(std::move(model));
}

// Every text is a page: the body read as prose, the head as its metadata.
std::expected<ReadAdapter, std::string> read_html_prose(const ReaderInput& input) {
    return ReadAdapter(read_html_text(input.content));
}

// An HTML page as prose, with sentences and tokens found when first asked.
std::expected<ReadAdapter, std::string> read_html_corpus(const ReaderInput& input) {
    TextModel model = read_html_text(input.content);
    model.segment_default();
    return ReadAdapter(std::move(model));
}

std::expected<ReadAdapter, std::string> read_pdf(const ReaderInput& input) {
    std::expected<PdfAdapter, std::string> adapter = PdfAdapter::open(input.content);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

// A source file's bytes, under the size cap every source has.
std::expected<std::string, std::string> read_code_file(const std::string& path) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes) return std::unexpected(bytes.error().message());
    return std::move(*bytes);
}

// The raw syntax tree of a source file. The target's own label decodes it,
// so that the advice "say its encoding with ?encoding=LABEL" works; no
// declaration is sniffed in source code.
std::expected<ReadAdapter, std::string> read_tree_sitter(const ReaderInput& input) {
    std::expected<DecodeOptions, SourceDecodeError> settings =
        set_encoding_label(DecodeOptions{}, input.source ? input.source->encoding : std::nullopt);
    if (!settings) return std::unexpected(settings.error().message());
    std::expected<TreeSitterAdapter, TreeSitterError> adapter =
        TreeSitterAdapter::open_with(std::string(input.target), *settings, &read_code_file);
    if (!adapter) return std::unexpected(adapter.error().text());
    return ReadAdapter(std::move(*adapter));
}

// The code model of a text given with its language's extension, or of a file.
std::expected<ReadAdapter, std::string> read_code(const ReaderInput& input) {
    std::expected<CodeModel, CodeError> model = [&]() -> std::expected<CodeModel, CodeError> {
        if (!input.extension.empty()) return build_code_model(input.content, input.extension);
        std::expected<DecodeOptions, OpenError> settings = document_decoding(*input.source);
        if (!settings) return std::unexpected(CodeError{CodeError::Kind::Decode, settings.error().display(), {}});
        return CodeModel::open(std::string(input.target), *settings, &read_code_file);
    }();
    if (!model) return std::unexpected(model.error().text());
    return ReadAdapter(std::move(*model));
}

std::expected<ReadAdapter, std::string> read_sqlite(const ReaderInput& input) {
    std::expected<SqliteAdapter, std::string> adapter =
        SqliteAdapter::open(std::string(input.target), input.refs ? *input.refs : RefsConfig{});
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_postgres(const ReaderInput& input) {
    std::expected<PostgresAdapter, std::string> adapter = PostgresAdapter::open(std::string(input.target));
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_neo4j(const ReaderInput& input) {
    std::expected<neo4j::Neo4jAdapter, neo4j::Neo4jError> adapter = neo4j::Neo4jAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_arangodb(const ReaderInput& input) {
    std::expected<arangodb::ArangoAdapter, arangodb::ArangoError> adapter = arangodb::ArangoAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_sparql(const ReaderInput& input) {
    std::expected<sparql::SparqlAdapter, sparql::SparqlError> adapter = sparql::SparqlAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

// Blob texts decode by the target's label; no declaration is sniffed, as
// the name a blob is decoded under is its object id, which has no extension.
std::expected<ReadAdapter, std::string> read_git(const ReaderInput& input) {
    std::expected<DecodeOptions, SourceDecodeError> settings =
        set_encoding_label(DecodeOptions{}, input.source ? input.source->encoding : std::nullopt);
    if (!settings) return std::unexpected(settings.error().message());
    std::expected<git::GitAdapter, git::GitError> adapter = git::GitAdapter::open(input.target, std::move(*settings));
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

// Messages decode by the target's label, else each message's own declared
// charset, else as UTF-8.
std::expected<DecodeOptions, std::string> mail_decoding(const ReaderInput& input) {
    std::expected<DecodeOptions, SourceDecodeError> settings =
        set_encoding_label(mail::mail_decode_options(std::nullopt), input.source ? input.source->encoding : std::nullopt);
    if (!settings) return std::unexpected(settings.error().message());
    return std::move(*settings);
}

std::expected<ReadAdapter, std::string> read_maildir(const ReaderInput& input) {
    std::expected<DecodeOptions, std::string> settings = mail_decoding(input);
    if (!settings) return std::unexpected(std::move(settings.error()));
    std::expected<mail::MaildirAdapter, mail::MaildirError> adapter =
        mail::MaildirAdapter::open(std::string(input.target), *settings);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_github(const ReaderInput& input) {
    std::expected<github::GithubAdapter, github::GithubError> adapter = github::GithubAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_imap(const ReaderInput& input) {
    std::expected<DecodeOptions, std::string> settings = mail_decoding(input);
    if (!settings) return std::unexpected(std::move(settings.error()));
    std::expected<mail::ImapAdapter, mail::ImapError> adapter =
        mail::ImapAdapter::open(input.target, std::move(*settings));
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_gitlab(const ReaderInput& input) {
    std::expected<gitlab::GitlabAdapter, gitlab::GitlabError> adapter = gitlab::GitlabAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

// Content blobs decode by the target's label; their name is a hash, so no
// declaration is sniffed.
std::expected<ReadAdapter, std::string> read_corvanel(const ReaderInput& input) {
    std::expected<DecodeOptions, SourceDecodeError> settings =
        set_encoding_label(DecodeOptions{}, input.source ? input.source->encoding : std::nullopt);
    if (!settings) return std::unexpected(settings.error().message());
    std::expected<corvanel::CorvanelAdapter, corvanel::VaultError> adapter =
        corvanel::CorvanelAdapter::open(std::string(input.target), std::move(*settings));
    if (!adapter) return std::unexpected("corvanel: " + adapter.error().message());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_falkordb(const ReaderInput& input) {
    std::expected<falkordb::FalkorAdapter, falkordb::FalkorError> adapter = falkordb::FalkorAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_neptune(const ReaderInput& input) {
    std::expected<neptune::NeptuneAdapter, neptune::NeptuneError> adapter = neptune::NeptuneAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_redis(const ReaderInput& input) {
    std::expected<redis::RedisAdapter, redis::RedisError> adapter = redis::RedisAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_dynamodb(const ReaderInput& input) {
    std::expected<dynamodb::DynamodbAdapter, dynamodb::DynamodbError> adapter =
        dynamodb::DynamodbAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_cosmos(const ReaderInput& input) {
    std::expected<cosmos::CosmosAdapter, cosmos::CosmosError> adapter = cosmos::CosmosAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_firestore(const ReaderInput& input) {
    std::expected<firestore::FirestoreAdapter, firestore::FirestoreError> adapter =
        firestore::FirestoreAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_datastore(const ReaderInput& input) {
    std::expected<datastore::DatastoreAdapter, datastore::DatastoreError> adapter =
        datastore::DatastoreAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_firebase(const ReaderInput& input) {
    std::expected<firebase::FirebaseAdapter, firebase::FirebaseError> adapter =
        input.container_refs != nullptr ? firebase::FirebaseAdapter::open(input.target, *input.container_refs)
                                        : firebase::FirebaseAdapter::open_without_refs(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

// The sheets are read whole, then held by the relational engine.
std::expected<ReadAdapter, std::string> read_gsheet(const ReaderInput& input) {
    std::expected<std::vector<gsheet::SheetTable>, gsheet::GsheetError> sheets = gsheet::read_spreadsheet(input.target);
    if (!sheets) return std::unexpected(sheets.error().display());
    std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables;
    tables.reserve(sheets->size());
    for (gsheet::SheetTable& sheet : *sheets) {
        std::vector<FetchedRow> rows;
        rows.reserve(sheet.rows.size());
        for (gsheet::SheetRow& row : sheet.rows) rows.push_back(FetchedRow{row.number, std::move(row.cells)});
        tables.emplace_back(TableSpec{std::nullopt, std::move(sheet.title), std::move(sheet.columns), {}},
                            std::move(rows));
    }
    return ReadAdapter(GsheetAdapter::from_tables(std::move(tables)));
}

std::expected<ReadAdapter, std::string> read_memgraph(const ReaderInput& input) {
    std::expected<memgraph::MemgraphAdapter, memgraph::MemgraphError> adapter =
        memgraph::MemgraphAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_age(const ReaderInput& input) {
    std::expected<age::AgeAdapter, age::AgeError> adapter = age::AgeAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_cwlogs(const ReaderInput& input) {
    std::expected<cwlogs::CwlAdapter, cwlogs::CwlError> adapter = cwlogs::CwlAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

// A snapshot log service's tree, or its opening error as displayed.
template <class Error>
std::expected<ReadAdapter, std::string> read_log_tree(std::expected<logs::LogTreeAdapter, Error> adapter) {
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_ldap(const ReaderInput& input) {
    std::expected<ldap::LdapAdapter, ldap::LdapError> adapter = ldap::LdapAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_gcplogs(const ReaderInput& input) {
    return read_log_tree(gcplogs::open_gcl(input.target));
}

std::expected<ReadAdapter, std::string> read_ddlogs(const ReaderInput& input) {
    return read_log_tree(ddlogs::open_ddl(input.target));
}

std::expected<ReadAdapter, std::string> read_cflogs(const ReaderInput& input) {
    return read_log_tree(cflogs::open_cfl(input.target));
}

std::expected<ReadAdapter, std::string> read_azlogs(const ReaderInput& input) {
    return read_log_tree(azlogs::open_azl(input.target));
}

std::expected<ReadAdapter, std::string> read_kubernetes(const ReaderInput& input) {
    std::expected<kubernetes::KubernetesAdapter, kubernetes::KubernetesError> adapter =
        kubernetes::KubernetesAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_kafka(const ReaderInput& input) {
    std::expected<kafka::KafkaAdapter, kafka::KafkaError> adapter = kafka::KafkaAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_web(const ReaderInput& input) {
    std::expected<WebAdapter, std::string> adapter = open_web_target(input.target, &looks_like_archive);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

std::expected<ReadAdapter, std::string> read_workbook(const ReaderInput& input) {
    std::expected<XlsxAdapter, std::string> adapter = XlsxAdapter::open(std::string(input.target));
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

// The text after "serve:" is the program and its arguments, run for as long as the adapter lives.
std::expected<ReadAdapter, std::string> read_serve(const ReaderInput& input) {
    std::expected<ServeAdapter, ServeError> adapter = ServeAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().text());
    return ReadAdapter(std::move(*adapter));
}

// Member names and texts decode by the target's label, else each member's
// own declaration, else as UTF-8.
std::expected<ReadAdapter, std::string> read_archive(const ReaderInput& input) {
    std::expected<DecodeOptions, OpenError> options =
        input.source != nullptr ? document_decoding(*input.source) : document_decoding(SourceOptions{});
    if (!options) return std::unexpected(options.error().display());
    std::expected<ArchiveAdapter, ArchiveError> adapter = open_archive(std::string(input.target), *options);
    if (!adapter) return std::unexpected(adapter.error().message());
    return ReadAdapter(std::move(*adapter));
}

// A directory, listed once with its hidden entries and ignore files as the
// open's switches say.
std::expected<ReadAdapter, std::string> read_fs(const ReaderInput& input) {
    const bool hidden = input.open != nullptr && input.open->hidden;
    const bool ignore_files = input.open == nullptr || !input.open->no_ignore;
    const std::string path(input.target);
    std::expected<FsAdapter, int> adapter = FsAdapter::open(path, hidden, ignore_files);
    if (!adapter) return std::unexpected(display_path(path) + ": " + system_error_text(adapter.error()));
    return ReadAdapter(std::move(*adapter));
}

// The whole target names the bucket, its prefix and options.
std::expected<ReadAdapter, std::string> read_objstore(const ReaderInput& input) {
    std::expected<objstore::ObjstoreAdapter, objstore::ObjstoreError> adapter =
        objstore::ObjstoreAdapter::open(input.target);
    if (!adapter) return std::unexpected(adapter.error().text());
    return ReadAdapter(std::move(*adapter));
}

// The document's folder holds the dialektos files; errors name the file.
std::expected<ReadAdapter, std::string> read_vemra(const ReaderInput& input) {
    std::expected<vemra::VemraAdapter, vemra::VemraOpenError> adapter = vemra::open_vemra_text(input.content, input.target);
    if (!adapter) return std::unexpected(adapter.error().display());
    return ReadAdapter(std::move(*adapter));
}

constexpr std::string_view kJson = "tolvo_json::JsonAdapter";
constexpr std::string_view kTextModel = "tolvo_text::TextModel";

// Readers not built yet have nullptr; filling one in is the whole of
// wiring a new reader into `open` and `loads`.
constexpr std::array kReaders{
    // Documents read from text.
    ReaderRow{"json", kJson, "parsing JSON", &read_json_text<parse_json>},
    ReaderRow{"jsonl", kJson, "parsing JSONL", &read_json_text<parse_json_lines>},
    ReaderRow{"yaml", kJson, "parsing YAML", &read_json_family<parse_yaml>},
    ReaderRow{"toml", kJson, "parsing TOML", &read_json_family<parse_toml>},
    ReaderRow{"lines", "tolvo_lines::LinesAdapter", "", &read_lines},
    ReaderRow{"csv", "tolvo_csv::CsvAdapter", "parsing CSV", &read_csv},
    ReaderRow{"xml", "tolvo_xml::XmlAdapter", "parsing XML", &read_xml},
    ReaderRow{"html", "tolvo_html::HtmlAdapter", "", &read_html},
    ReaderRow{"markdown", "tolvo_html::HtmlAdapter", "", &read_markdown},
    ReaderRow{"tolvo", "tolvo::reflect::TolvoTree", "parsing Tolvo query", &read_tolvo},
    ReaderRow{"lusp", "tolvo_lusp::LuspAdapter", "parsing {}", &read_lusp},
    ReaderRow{"vemra", "tolvo_vemra::VemraAdapter", "parsing vemra document", &read_vemra},
    ReaderRow{"usfm", "tolvo_usfm::UsfmAdapter", "parsing vemra document", nullptr},
    ReaderRow{"text", kTextModel, "", &read_plain_text},
    ReaderRow{"text-html", kTextModel, "", &read_html_prose},
    ReaderRow{"text-markdown", kTextModel, "", &read_markdown_prose},
    ReaderRow{"conllu", kTextModel, "reading CoNLL-U", &read_conllu_text},
    ReaderRow{"corpus", kTextModel, "", &read_corpus_text},
    ReaderRow{"corpus-html", kTextModel, "", &read_html_corpus},
    ReaderRow{"corpus-markdown", kTextModel, "", &read_markdown_corpus},
    ReaderRow{"corpus-conllu", kTextModel, "reading CoNLL-U", &read_conllu_corpus},
    ReaderRow{"code", "tolvo_code::CodeModel", "parsing {} through the code model", &read_code},
    // Documents read from their bytes or their path.
    ReaderRow{"tree-sitter", "tolvo_tree_sitter::TreeSitterAdapter", "parsing source file", &read_tree_sitter},
    ReaderRow{"xlsx", "tolvo_xlsx::XlsxAdapter", "opening workbook", &read_workbook},
    ReaderRow{"pdf", "tolvo_pdf::PdfAdapter", "reading {} as PDF", &read_pdf},
    ReaderRow{"cbor", "tolvo_cbor::CborAdapter", "parsing CBOR", &read_cbor},
    ReaderRow{"archive", "tolvo_archive::ArchiveAdapter", "opening archive", &read_archive},
    ReaderRow{"sqlite", "tolvo_sqlite::SqliteAdapter", "opening SQLite database", &read_sqlite},
    ReaderRow{"fs", "tolvo_fs::FsAdapter", "", &read_fs},
    // Sources a scheme names.
    ReaderRow{"serve", "tolvo_serve::ServeAdapter", "spawning served adapter", &read_serve},
    ReaderRow{"koine", kTextModel, "", &read_koine},
    ReaderRow{"web", "tolvo_web::WebAdapter<tolvo_web::memory::MemoryStore>", "", &read_web},
    ReaderRow{"lit", kTextModel, "", &read_lit_source},
    ReaderRow{"corpus-source", kTextModel, "", &read_corpus_source},
    ReaderRow{"text-reading", kTextModel, "", nullptr},
    ReaderRow{"firestore", "tolvo_firestore::FirestoreAdapter", "connecting to Firestore", &read_firestore},
    ReaderRow{"datastore", "tolvo_datastore::DatastoreAdapter", "connecting to Datastore", &read_datastore},
    ReaderRow{"ldap", "tolvo_ldap::LdapAdapter", "connecting to LDAP", &read_ldap},
    ReaderRow{"github", "tolvo_github::GithubAdapter", "connecting to GitHub", &read_github},
    ReaderRow{"gitlab", "tolvo_gitlab::GitlabAdapter", "connecting to GitLab", &read_gitlab},
    ReaderRow{"kubernetes", "tolvo_kubernetes::KubernetesAdapter", "connecting to Kubernetes", &read_kubernetes},
    ReaderRow{"gcplogs", "tolvo_gcplogs::GclAdapter", "reading Cloud Logging", &read_gcplogs},
    ReaderRow{"cwlogs", "tolvo_cwlogs::CwlAdapter", "reading CloudWatch Logs", &read_cwlogs},
    ReaderRow{"ddlogs", "tolvo_ddlogs::DdlAdapter", "reading Datadog Logs", &read_ddlogs},
    ReaderRow{"azlogs", "tolvo_azlogs::AzlAdapter", "reading Azure Monitor Logs", &read_azlogs},
    ReaderRow{"cflogs", "tolvo_cflogs::CflAdapter", "reading Cloudflare logs", &read_cflogs},
    ReaderRow{"neo4j", "tolvo_neo4j::Neo4jAdapter", "connecting to Neo4j", &read_neo4j},
    ReaderRow{"dynamodb", "tolvo_dynamodb::DynamodbAdapter", "connecting to DynamoDB", &read_dynamodb},
    ReaderRow{"neptune", "tolvo_neptune::NeptuneAdapter", "connecting to Neptune", &read_neptune},
    ReaderRow{"redis", "tolvo_redis::RedisAdapter", "connecting to Redis", &read_redis},
    ReaderRow{"falkordb", "tolvo_falkordb::FalkorAdapter", "connecting to FalkorDB", &read_falkordb},
    ReaderRow{"memgraph", "tolvo_memgraph::MemgraphAdapter", "connecting to Memgraph", &read_memgraph},
    ReaderRow{"arangodb", "tolvo_arangodb::ArangoAdapter", "connecting to ArangoDB", &read_arangodb},
    ReaderRow{"sparql", "tolvo_sparql::SparqlAdapter", "connecting to the SPARQL endpoint", &read_sparql},
    ReaderRow{"age", "tolvo_age::AgeAdapter", "connecting to AGE", &read_age},
    ReaderRow{"kafka", "tolvo_kafka::KafkaAdapter", "connecting to Kafka", &read_kafka},
    ReaderRow{"cosmos", "tolvo_cosmos::CosmosAdapter", "connecting to Cosmos DB", &read_cosmos},
    ReaderRow{"git", "tolvo_git::GitAdapter", "opening git repository", &read_git},
    ReaderRow{"corvanel", "tolvo_corvanel::CorvanelAdapter", "opening corvanel vault", &read_corvanel},
    ReaderRow{"firebase", "tolvo_firebase::FirebaseAdapter", "connecting to Firebase", &read_firebase},
    ReaderRow{"postgres", "tolvo_postgres::PostgresAdapter", "connecting to PostgreSQL", &read_postgres},
    ReaderRow{"maildir", "tolvo_maildir::MaildirAdapter", "opening mailbox", &read_maildir},
    ReaderRow{"gsheet", "tolvo_gsheet::GsheetAdapter", "connecting to Google Sheets", &read_gsheet},
    ReaderRow{"objstore", "tolvo_objstore::ObjstoreAdapter", "connecting to bucket", &read_objstore},
    ReaderRow{"imap", "tolvo_imap::ImapAdapter", "connecting to IMAP", &read_imap},
};

}  // namespace

ReaderInput reader_input(std::string_view content, std::string_view target, const SourceOptions& source,
                         const OpenOptions& options) {
    ReaderInput input;
    input.content = content;
    input.target = target;
    input.source = &source;
    input.open = &options;
    return input;
}

ReaderRow reader_row(std::string_view name) {
    for (const ReaderRow& row : kReaders)
        if (row.name == name) return row;
    // Every caller names a row of the table; a name without one reads as a
    // reader not built yet rather than failing the process.
    return ReaderRow{name, name, "", nullptr};
}

std::string row_context(const ReaderRow& row, std::string_view filler) {
    std::string context(row.context);
    if (const std::size_t at = context.find("{}"); at != std::string::npos) context.replace(at, 2, filler);
    return context;
}

std::expected<ReadAdapter, OpenError> run_reader(const ReaderRow& row, const ReaderInput& input,
                                                 std::string_view context) {
    if (row.read == nullptr) {
        return std::unexpected(
            OpenError("the " + adapter_unit_name(row.qualified) + " adapter is not available yet").within(context));
    }
    const MemoryPlace place("the reader of ", row.name);
    std::expected<ReadAdapter, std::string> read = row.read(input);
    if (!read) return std::unexpected(OpenError(std::move(read.error())).within(context));
    return std::move(*read);
}

std::expected<OpenedSource, OpenError> open_with(std::string_view name, const ReaderInput& input,
                                                 std::string_view filler) {
    const ReaderRow row = reader_row(name);
    std::expected<ReadAdapter, OpenError> read = run_reader(row, input, row_context(row, filler));
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(*read).boxed(row.qualified);
}

std::expected<OpenedSource, OpenError> open_json_or_lines(const ReaderInput& input) {
    const ReaderRow json = reader_row("json");
    std::expected<ReadAdapter, OpenError> read = run_reader(json, input, json.context);
    if (read) return std::move(*read).boxed(json.qualified);
    const ReaderRow lines = reader_row("jsonl");
    std::expected<ReadAdapter, OpenError> as_lines = run_reader(lines, input, lines.context);
    if (as_lines) return std::move(*as_lines).boxed(lines.qualified);
    return std::unexpected(std::move(read.error()));
}

}  // namespace tolvo
