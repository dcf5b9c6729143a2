// The one shape in which every opened source leaves the dispatcher: the
// adapter behind the contract, a locator naming its nodes, and a kind name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/adapter/holding.h"

namespace tolvo {

// From a node id to the text that names the node outside a run, computed
// afresh at every call by the adapter type's own locator operation. It holds
// the concrete adapter alive on its own.
class Locator {
public:
    template <class A>
    Locator(const SharedAdapter<A>& handle, std::string (*locate)(const A&, NodeId))
        : locate_([handle, locate](NodeId node) { return locate(handle.get(), node); }) {}
    Locator(Locator&&) = default;
    Locator& operator=(Locator&&) = default;

    std::string operator()(NodeId node) const { return locate_(node); }

private:
    std::function<std::string(NodeId)> locate_;
};

struct OpenedSource {
    BoxedAdapter adapter;
    Locator locator;
    std::string_view kind;  // lives as long as the program
};

// The kind name of a qualified type name ("tolvo_github::GithubAdapter"
// gives "github"): the unit named last, with the kinds that several units
// share ("json", "text", "tolvo") fixed.
std::string_view adapter_kind_name(std::string_view qualified);
// The unit of a qualified type name, as messages name an adapter: the unit
// named last, "tolvo_" set aside and "_" written "-" ("tree-sitter").
std::string adapter_unit_name(std::string_view qualified);

// Boxes the shared handle with its locator; the kind comes from the type's
// qualified name.
OpenedSource box_adapter(BoxedAdapter adapter, Locator locator, std::string_view qualified);

// A reader's adapter before it is boxed: held plain for a document of its
// own kind, or boxed for an opened source. Every adapter type names its
// nodes with `std::string locator(NodeId) const`.
class ReadAdapter {
public:
    template <class A>
    explicit ReadAdapter(A adapter)
        : adapter_(std::make_unique<A>(std::move(adapter))), box_(&box_as<A>) {}

    std::unique_ptr<Adapter> plain() && { return std::move(adapter_); }
    OpenedSource boxed(std::string_view qualified) && { return box_(std::move(adapter_), qualified); }

private:
    using Box = OpenedSource (*)(std::unique_ptr<Adapter>, std::string_view);

    template <class A>
    static OpenedSource box_as(std::unique_ptr<Adapter> adapter, std::string_view qualified) {
        const SharedAdapter<A> handle(std::move(static_cast<A&>(*adapter)));
        return box_adapter(box_shared(handle), Locator(handle, +[](const A& a, NodeId node) { return a.locator(node); }),
                           qualified);
    }

    std::unique_ptr<Adapter> adapter_;
    Box box_;
};

}  // namespace tolvo
