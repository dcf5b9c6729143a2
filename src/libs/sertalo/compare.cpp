#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "libs/sertalo/collator.h"
#include "libs/sertalo/text.h"

namespace tolvo::sertalo {

namespace {

constexpr std::size_t kQueue = 24;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Context {
    const SinglesMap* singles = nullptr;
    const std::vector<CollationElement>* direct = nullptr;  // empty: ask `singles`
    const BaseTable* base = nullptr;
    const ReorderMap* reorder = nullptr;
    const FoldTable* fold = nullptr;  // set exactly for a weighted tailoring
    const TailoredWeights* weighted = nullptr;
    CaseOrder case_order = CaseOrder::Ignore;
};

bool lowercase(std::uint32_t cp) {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z';
    return u_isULowercase(static_cast<UChar32>(cp));
}
bool uppercase(std::uint32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
    return u_isUUppercase(static_cast<UChar32>(cp));
}

bool sorted_has(const std::vector<std::uint32_t>& v, std::uint32_t cp) {
    return std::binary_search(v.begin(), v.end(), cp);
}

class ElementIter {
public:
    ElementIter(const Context& ctx, std::string_view text, bool backwards)
        : ctx_(ctx), text_(text), begin_(0), end_(text.size()), backwards_(backwards) {}

    // The next element, false at the end of the text.
    bool next(CollationElement& out) {
        if (pos_ < fill_) {
            out = queue_[pos_++];
            return true;
        }
        std::uint32_t c = 0;
        if (!read(c)) return false;
        if (!ctx_.fold) {
            if (single(c, out)) return true;
            return base_elements(c, out);
        }
        if (digraph(c, out)) return true;
        if (single(c, out)) return true;
        const std::uint32_t f = ctx_.fold->fold(c);
        CollationElement e;
        if (f != c && single(f, e)) {
            std::uint8_t t = 0x45;
            if (uppercase(c)) t = 0x85;
            else if (lowercase(c)) t = tertiary_of(e) >= 0x06 ? tertiary_of(e) : 0x05;
            out = with_tertiary(e, t);
            return true;
        }
        return base_elements(c, out);
    }

private:
    bool single(std::uint32_t cp, CollationElement& out) const {
        if (cp < Collator::kDirectSingles && !ctx_.direct->empty()) {
            out = (*ctx_.direct)[cp];
            return out != Collator::kNoSingle;
        }
        if (ctx_.singles->empty()) return false;
        const auto it = ctx_.singles->find(cp);
        if (it == ctx_.singles->end()) return false;
        out = it->second;
        return true;
    }

    bool read(std::uint32_t& c) {
        if (pushed_ != kNone) {
            c = pushed_;
            pushed_ = kNone;
            return true;
        }
        if (begin_ >= end_) return false;
        if (backwards_) {
            std::string_view s = text_.substr(0, end_);
            std::size_t e = end_;
            c = next_backward(s, e);
            end_ = e;
        } else {
            c = next_forward(text_.substr(0, end_), begin_);
        }
        return true;
    }

    bool peek_read(std::uint32_t& d) {
        if (begin_ >= end_) return false;
        return read(d);
    }

    // Queues the elements in text order and delivers the first in reading direction.
    bool deliver(const CollationElement* elements, std::size_t count, CollationElement& out) {
        if (count > kQueue) throw std::logic_error("collation expansion longer than 24 elements");
        fill_ = 0;
        pos_ = 0;
        if (count == 0) {
            out = 0;  // a code point with no elements is completely ignorable
            return true;
        }
        if (backwards_) {
            for (std::size_t i = count; i-- > 0;) queue_[fill_++] = elements[i];
        } else {
            for (std::size_t i = 0; i < count; ++i) queue_[fill_++] = elements[i];
        }
        out = queue_[pos_++];
        return true;
    }

    bool base_elements(std::uint32_t c, CollationElement& out) {
        ElementRun run;
        if (!ctx_.base->lookup(c, run)) {
            out = implicit_element(c);
            return true;
        }
        CollationElement buf[kQueue];
        if (run.size() > kQueue) throw std::logic_error("collation expansion longer than 24 elements");
        for (std::uint32_t i = 0; i < run.size(); ++i) {
            CollationElement e = run[i] & ~CollationElement{0xFF};
            if (ctx_.reorder) e = reorder_element(e, *ctx_.reorder);
            buf[i] = e;
        }
        return deliver(buf, run.size(), out);
    }

    // The key of a digraph side: its fold, replaced by the base of a decomposition, whose mark
    // is remembered.
    std::uint32_t side_key(std::uint32_t cp, std::optional<CollationElement>& mark) const {
        const std::uint32_t f = ctx_.fold->fold(cp);
        const auto& decs = ctx_.weighted->decompositions;
        const auto it = std::lower_bound(decs.begin(), decs.end(), f,
                                         [](const DecompositionWeight& d, std::uint32_t k) { return d.key < k; });
        if (it != decs.end() && it->key == f) {
            mark = it->element;
            return it->base;
        }
        return f;
    }

    bool digraph(std::uint32_t c, CollationElement& out) {
        const TailoredWeights& w = *ctx_.weighted;
        if (w.digraphs.empty()) return false;
        const std::uint32_t f = ctx_.fold->fold(c);
        if (!sorted_has(backwards_ ? w.digraph_seconds : w.digraph_firsts, f)) return false;
        std::uint32_t d = 0;
        if (!peek_read(d)) return false;
        const std::uint32_t p = backwards_ ? d : c;
        const std::uint32_t q = backwards_ ? c : d;
        std::optional<CollationElement> mark_p, mark_q;
        const std::uint32_t kp = side_key(p, mark_p);
        const std::uint32_t kq = side_key(q, mark_q);
        const bool lp = lowercase(p), lq = lowercase(q);
        const CasePatterns shape = lp && lq ? 1 : lp ? 2 : lq ? 4 : 8;
        for (const DigraphWeight& g : w.digraphs) {
            if (g.first != kp || g.second != kq || !(g.cases & shape)) continue;
            CollationElement e = g.element;
            if (shape == 2) e = with_tertiary(e, 0x43);
            else if (shape == 4) e = with_tertiary(e, 0x45);
            else if (shape == 8) e = with_tertiary(e, 0x85);
            CollationElement elements[3];
            std::size_t count = 0;
            elements[count++] = e;
            if (mark_p) elements[count++] = *mark_p;
            if (mark_q) elements[count++] = *mark_q;
            return deliver(elements, count, out);
        }
        pushed_ = d;
        return false;
    }

    const Context& ctx_;
    std::string_view text_;
    std::size_t begin_;
    std::size_t end_;
    bool backwards_;
    CollationElement queue_[kQueue] = {};
    std::uint8_t fill_ = 0;
    std::uint8_t pos_ = 0;
    std::uint32_t pushed_ = kNone;
};

std::uint32_t weight_at(CollationElement e, int level, CaseOrder order) {
    if (level == 1) return primary_of(e);
    if (level == 2) return secondary_of(e);
    std::uint32_t t = tertiary_of(e);
    if (t != 0 && order == CaseOrder::UpperFirst) {
        static constexpr std::uint8_t remap[4] = {2, 1, 0, 3};
        t = (static_cast<std::uint32_t>(remap[t >> 6]) << 6) | (t & 0x3F);
    }
    return t;
}

bool next_weight(ElementIter& it, int level, CaseOrder order, std::uint32_t& w) {
    CollationElement e;
    while (it.next(e)) {
        w = weight_at(e, level, order);
        if (w != 0) return true;
    }
    return false;
}

int compare_texts(const Context& ctx, std::string_view a, std::string_view b, bool backwards) {
    const int levels = ctx.case_order == CaseOrder::Ignore ? 2 : 3;
    for (int level = 1; level <= levels; ++level) {
        ElementIter ia(ctx, a, backwards);
        ElementIter ib(ctx, b, backwards);
        for (;;) {
            std::uint32_t wa = 0, wb = 0;
            const bool ha = next_weight(ia, level, ctx.case_order, wa);
            if (!ha) {
                if (next_weight(ib, level, ctx.case_order, wb)) return -1;
                break;
            }
            if (!next_weight(ib, level, ctx.case_order, wb)) return 1;
            if (wa != wb) return wa < wb ? -1 : 1;
        }
    }
    return 0;
}

Context context_of(const Collator& c) {
    Context ctx;
    ctx.base = &base_table();
    ctx.case_order = c.case_order;
    ctx.direct = &c.direct_singles;
    if (const auto* ordered = std::get_if<OrderedWeights>(&c.weights)) {
        ctx.singles = &ordered->singles;
        ctx.reorder = ordered->reorder ? &*ordered->reorder : nullptr;
    } else {
        const auto& weighted = std::get<TailoredWeights>(c.weights);
        ctx.singles = &weighted.singles;
        ctx.reorder = weighted.reorder ? &*weighted.reorder : nullptr;
        ctx.fold = &fold_table();
        ctx.weighted = &weighted;
    }
    return ctx;
}

}  // namespace

int Collator::compare(std::string_view a, std::string_view b) const {
    return compare_texts(context_of(*this), a, b, false);
}

int Collator::compare_atergo(std::string_view a, std::string_view b) const {
    return compare_texts(context_of(*this), a, b, true);
}

}  // namespace tolvo::sertalo
