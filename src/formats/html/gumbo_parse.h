// One run of the gumbo HTML5 tree builder whose allocations all live in an arena of the run:
// the tree is dropped whole with the run, never walked to free it (gumbo's own release
// recurses once per level of nesting).
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace tolvo::html {

class GumboArena;

class GumboParse {
public:
    // Parses the whole text as a document; parse errors are not recorded.
    explicit GumboParse(std::string_view text);
    ~GumboParse();
    GumboParse(const GumboParse&) = delete;
    GumboParse& operator=(const GumboParse&) = delete;

    const GumboNode& document() const { return *output_->document; }
    const GumboNode& root() const { return *output_->root; }

private:
    std::unique_ptr<GumboArena> arena_;
    GumboOutput* output_ = nullptr;
};

}  // namespace tolvo::html
