#include "exec/operand/registers.h"

#include <gtest/gtest.h>

#include "core/value/text.h"

namespace tolvo {
namespace {

RegisterEntry reg(std::optional<std::string> name, std::int64_t value, NodeId node) {
    return {provenance_of_node(node, 1), std::move(name), Value::make_int(value), node, 1};
}

// a=1, b=2, a=3, all named.
std::vector<RegisterEntry> named_three() { return {reg("a", 1, 10), reg("b", 2, 20), reg("a", 3, 30)}; }
// a=1, unnamed 7, b=2.
std::vector<RegisterEntry> with_unnamed() { return {reg("a", 1, 10), reg(std::nullopt, 7, 70), reg("b", 2, 20)}; }

std::string show(const Value& v) {
    if (const Record* r = v.if_record()) {
        std::string s = "{";
        for (const RecordEntry& e : *r) s += e.name + "=" + value_display(e.value) + ";";
        return s + "}";
    }
    if (const ValueList* l = v.if_list()) {
        std::string s = "[";
        for (const Value& i : *l) s += value_display(i) + ";";
        return s + "]";
    }
    return v.is_null() ? "null" : value_display(v);
}

struct ReadCase {
    const char* label;
    std::vector<RegisterEntry> (*registers)();
    RegisterRef selector;
    std::string expected;
};

class ReadRegister : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegister, Selects) {
    EXPECT_EQ(show(read_register(GetParam().registers(), GetParam().selector)), GetParam().expected)
        << GetParam().label;
}

std::vector<RegisterEntry> none() { return {}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegister,
    ::testing::Values(ReadCase{"named a", named_three, RegisterRef::named("a"), "3"},
                      ReadCase{"named missing", named_three, RegisterRef::named("z"), "null"},
                      ReadCase{"position 1", named_three, RegisterRef::at(1), "1"},
                      ReadCase{"position 0", named_three, RegisterRef::at(0), "1"},
                      ReadCase{"position 4", named_three, RegisterRef::at(4), "null"},
                      ReadCase{"newest", named_three, RegisterRef::newest(), "3"},
                      ReadCase{"fields", named_three, RegisterRef::of(RegisterForm::Fields), "{a=3;b=2;}"},
                      ReadCase{"fields unnamed", with_unnamed, RegisterRef::of(RegisterForm::Fields), "{a=1;b=2;}"},
                      ReadCase{"all fields", with_unnamed, RegisterRef::of(RegisterForm::AllFields),
                               "{a=1;.2=7;b=2;}"},
                      ReadCase{"values", with_unnamed, RegisterRef::of(RegisterForm::Values), "[1;7;2;]"},
                      ReadCase{"none newest", none, RegisterRef::newest(), "null"},
                      ReadCase{"none named", none, RegisterRef::named("a"), "null"},
                      ReadCase{"none values", none, RegisterRef::of(RegisterForm::Values), "[]"},
                      ReadCase{"none fields", none, RegisterRef::of(RegisterForm::Fields), "{}"}));

TEST(RegisterProvenance, SingleSelectorCopiesAndSharesParts) {
    auto regs = named_three();
    regs[2].provenance = merge_provenances({provenance_of_node(1, 0), provenance_of_node(2, 0)});
    Provenance p = read_register_provenance(regs, RegisterRef::named("a"));
    EXPECT_EQ(p.parts, regs[2].provenance.parts);
    EXPECT_TRUE(read_register_provenance({}, RegisterRef::newest()).entries.empty());
}

TEST(RegisterProvenance, AggregatesNameTheirParts) {
    auto regs = named_three();
    Provenance values = read_register_provenance(regs, RegisterRef::of(RegisterForm::Values));
    ASSERT_EQ(provenance_parts(values).size(), 3u);
    EXPECT_EQ(provenance_parts(values)[1].name, "1");
    Provenance fields = read_register_provenance(regs, RegisterRef::of(RegisterForm::Fields));
    ASSERT_EQ(provenance_parts(fields).size(), 2u);
    EXPECT_EQ(provenance_parts(fields)[0].name, "a");
    EXPECT_EQ(provenance_parts(fields)[0].provenance.entries, (std::vector<ProvenanceEntry>{{30, 1}}));
    EXPECT_EQ(fields.entries, (std::vector<ProvenanceEntry>{{30, 1}, {20, 1}}));
}

TEST(RegisterProvenance, TwentyEntriesAcrossRegistersKeepEight) {
    std::vector<RegisterEntry> regs;
    for (NodeId n = 0; n < 20; ++n) {
        RegisterEntry r = reg(std::nullopt, 0, n);
        r.provenance.elided = 1;
        regs.push_back(std::move(r));
    }
    ProvenanceSet origin = read_register_origin(regs, RegisterRef::of(RegisterForm::Values));
    EXPECT_EQ(origin.entries.size(), 8u);
    EXPECT_EQ(origin.elided, 12u + 20u);
}

TEST(RegisterProvenance, KeyReadsThePartOrFallsBack) {
    std::vector<RegisterEntry> regs{reg("r", 0, 1)};
    regs[0].provenance = provenance_union({{"title", provenance_of_node(5, 2)}, {"year", provenance_of_node(6, 2)}});
    Provenance title = read_register_provenance_key(regs, RegisterRef::named("r"), "title");
    EXPECT_EQ(title.entries, (std::vector<ProvenanceEntry>{{5, 2}}));
    Provenance other = read_register_provenance_key(regs, RegisterRef::named("r"), "author");
    EXPECT_EQ(other.entries, regs[0].provenance.entries);
    EXPECT_TRUE(provenance_parts(other).empty());
}

TEST(RecordWithProvenance, FieldsKeepTheirProvenanceAsParts) {
    auto [record, provenance] = record_with_provenance(
        {{"x", Value::make_int(1), provenance_of_node(1, 0)}, {"y", Value::make_int(2), provenance_of_node(2, 0)}});
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1].name, "y");
    EXPECT_EQ(provenance_part(provenance, "y").entries, (std::vector<ProvenanceEntry>{{2, 0}}));
    EXPECT_EQ(provenance.entries.size(), 2u);
}

TEST(RegisterKeys, NamesAndKeyTexts) {
    auto keys = register_keys(with_unnamed());
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].first, std::nullopt);
    EXPECT_EQ(keys[1].second, "7");
    EXPECT_EQ(keys[2].first, "b");
}

}  // namespace
}  // namespace tolvo
