#include <gtest/gtest.h>

#include <optional>

#include "formats/lines/adapter.h"
#include "open/boxing.h"

namespace tolvo {
namespace {

struct KindCase {
    std::string_view qualified;
    std::string_view kind;
};

constexpr KindCase kKinds[] = {
    {"tolvo_age::AgeAdapter", "age"},
    {"tolvo_arangodb::ArangoAdapter", "arangodb"},
    {"tolvo_archive::ArchiveAdapter", "archive"},
    {"tolvo_compose::ComposeAdapter<tolvo_archive::ArchiveAdapter>", "archive"},
    {"tolvo_azlogs::AzlAdapter", "azlogs"},
    {"tolvo_cflogs::CflAdapter", "cflogs"},
    {"tolvo_code::CodeModel", "code"},
    {"tolvo_corvanel::CorvanelAdapter", "corvanel"},
    {"tolvo_cosmos::CosmosAdapter", "cosmos"},
    {"tolvo_csv::CsvAdapter", "csv"},
    {"tolvo_cwlogs::CwlAdapter", "cwlogs"},
    {"tolvo_datastore::DatastoreAdapter", "datastore"},
    {"tolvo_ddlogs::DdlAdapter", "ddlogs"},
    {"tolvo_dynamodb::DynamodbAdapter", "dynamodb"},
    {"tolvo_falkordb::FalkorAdapter", "falkordb"},
    {"tolvo_firebase::FirebaseAdapter", "firebase"},
    {"tolvo_firestore::FirestoreAdapter", "firestore"},
    {"tolvo_fs::FsAdapter", "fs"},
    {"tolvo_compose::ComposeAdapter<tolvo_fs::FsAdapter>", "fs"},
    {"tolvo_gcplogs::GclAdapter", "gcplogs"},
    {"tolvo_git::GitAdapter", "git"},
    {"tolvo_github::GithubAdapter", "github"},
    {"tolvo_gitlab::GitlabAdapter", "gitlab"},
    {"tolvo_gsheet::GsheetAdapter", "gsheet"},
    {"tolvo_html::HtmlAdapter", "html"},
    {"tolvo_imap::ImapAdapter", "imap"},
    {"tolvo_json::JsonAdapter", "json"},
    {"tolvo_cbor::CborAdapter", "json"},
    {"tolvo_kafka::KafkaAdapter", "kafka"},
    {"tolvo_kubernetes::KubernetesAdapter", "kubernetes"},
    {"tolvo_ldap::LdapAdapter", "ldap"},
    {"tolvo_lines::LinesAdapter", "lines"},
    {"tolvo_lusp::LuspAdapter", "lusp"},
    {"tolvo_maildir::MaildirAdapter", "maildir"},
    {"tolvo_memgraph::MemgraphAdapter", "memgraph"},
    {"tolvo_neo4j::Neo4jAdapter", "neo4j"},
    {"tolvo_neptune::NeptuneAdapter", "neptune"},
    {"tolvo_objstore::ObjstoreAdapter", "objstore"},
    {"tolvo_compose::ComposeAdapter<tolvo_objstore::ObjstoreAdapter>", "objstore"},
    {"tolvo_pdf::PdfAdapter", "pdf"},
    {"tolvo_postgres::PostgresAdapter", "postgres"},
    {"tolvo_compose::ComposeAdapter<tolvo_postgres::PostgresAdapter>", "postgres"},
    {"tolvo_redis::RedisAdapter", "redis"},
    {"tolvo_serve::ServeAdapter", "serve"},
    {"tolvo_sparql::SparqlAdapter", "sparql"},
    {"tolvo_sqlite::SqliteAdapter", "sqlite"},
    {"tolvo_compose::ComposeAdapter<tolvo_sqlite::SqliteAdapter>", "sqlite"},
    {"tolvo_text::TextModel", "text"},
    {"tolvo_text_pdf::PdfText", "text"},
    {"tolvo_text_ofd::OfdText", "text"},
    {"tolvo_text_djvu::DjvuText", "text"},
    {"tolvo::reflect::TolvoTree", "tolvo"},
    {"tolvo_tree_sitter::TreeSitterAdapter", "tree-sitter"},
    {"tolvo_vemra::VemraAdapter", "vemra"},
    {"tolvo_web::WebAdapter<tolvo_web::memory::MemoryStore>", "web"},
    {"tolvo_web::WebAdapter<tolvo_web::db::sqlite::SqliteStore>", "web"},
    {"tolvo_web::WebAdapter<tolvo_web::db::postgres::PostgresStore>", "web"},
    {"tolvo_xlsx::XlsxAdapter", "xlsx"},
    {"tolvo_xml::XmlAdapter", "xml"},
};

TEST(AdapterKindName, EveryAdapterType) {
    static_assert(std::size(kKinds) == 59);
    for (const KindCase& c : kKinds) EXPECT_EQ(adapter_kind_name(c.qualified), c.kind) << c.qualified;
}

TEST(AdapterUnitName, NamesTheUnitNotTheSharedKind) {
    EXPECT_EQ(adapter_unit_name("tolvo_cbor::CborAdapter"), "cbor");
    EXPECT_EQ(adapter_unit_name("tolvo_tree_sitter::TreeSitterAdapter"), "tree-sitter");
    EXPECT_EQ(adapter_unit_name("tolvo_compose::ComposeAdapter<tolvo_fs::FsAdapter>"), "fs");
    EXPECT_EQ(adapter_unit_name("tolvo::reflect::TolvoTree"), "tolvo");
}

// A lines adapter that counts how many of its kind are alive.
struct CountedLines final : Adapter {
    static inline int alive = 0;
    LinesAdapter lines;
    explicit CountedLines(LinesAdapter l) : lines(std::move(l)) { ++alive; }
    CountedLines(CountedLines&& other) noexcept : lines(std::move(other.lines)) { ++alive; }
    ~CountedLines() override { --alive; }
    std::vector<NodeId> children(NodeId node) const override { return lines.children(node); }
    std::optional<std::string> name(NodeId node) const override { return lines.name(node); }
    std::optional<NodeId> parent(NodeId node) const override { return lines.parent(node); }
    std::vector<std::string> traits(NodeId node) const override { return lines.traits(node); }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override { return lines.metadata(node, key); }
    std::string locator(NodeId node) const { return lines.locator(node); }
};

TEST(OpenedSource, LocatorOutlivesTheBoxedAdapter) {
    CountedLines::alive = 0;
    std::optional<Locator> kept;
    {
        OpenedSource opened = ReadAdapter(CountedLines(LinesAdapter::open("a\nb\n"))).boxed("tolvo_lines::LinesAdapter");
        EXPECT_EQ(opened.kind, "lines");
        EXPECT_EQ(opened.adapter.children(0).size(), 2u);
        EXPECT_EQ(opened.locator(2), "/line[2]");
        kept.emplace(std::move(opened.locator));
    }
    EXPECT_EQ(CountedLines::alive, 1);
    EXPECT_EQ((*kept)(1), "/line[1]");
    EXPECT_EQ((*kept)(1), "/line[1]");
    kept.reset();
    EXPECT_EQ(CountedLines::alive, 0);
}

TEST(OpenedSource, AdapterOutlivesItsLocator) {
    CountedLines::alive = 0;
    OpenedSource opened = ReadAdapter(CountedLines(LinesAdapter::open("x\n"))).boxed("tolvo_lines::LinesAdapter");
    { Locator dropped = std::move(opened.locator); }
    EXPECT_EQ(CountedLines::alive, 1);
    EXPECT_EQ(opened.adapter.name(1), "line");
}

}  // namespace
}  // namespace tolvo
