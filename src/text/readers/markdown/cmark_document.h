// The cmark-gfm parse shared by the prose reader and the HTML rendering.
#pragma once

#include <cmark-gfm.h>

#include <memory>
#include <string_view>

#include "text/readers/markdown/cmark_pool.h"

namespace tolvo {

// A parsed document and the pool its nodes live in; the nodes go with the
// pool. Walk or render it inside `use()`, so that what the library
// allocates meanwhile comes from the pool as well.
class CmarkDocument {
public:
    CmarkDocument(std::unique_ptr<CmarkPool> pool, cmark_node* root) : pool_(std::move(pool)), root_(root) {}
    cmark_node* get() const { return root_; }
    CmarkPool::Use use() const { return CmarkPool::Use(*pool_); }
    // Ends the document and hands back its pool, emptied, for the next parse.
    std::unique_ptr<CmarkPool> release() && {
        pool_->reset();
        root_ = nullptr;
        return std::move(pool_);
    }

private:
    std::unique_ptr<CmarkPool> pool_;
    cmark_node* root_;
};

// The document with tables, footnotes, strikethrough and task lists on; the
// parser reads `appended` right after the text. The nodes are carved from
// `pool` where one is given (an emptied one, see CmarkDocument::release).
CmarkDocument parse_cmark(std::string_view text, int options, std::string_view appended = {},
                          std::unique_ptr<CmarkPool> pool = nullptr);

// The extensions parse_cmark attaches, for the renderer.
cmark_llist* cmark_extensions();

}  // namespace tolvo
