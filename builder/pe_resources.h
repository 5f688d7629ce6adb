// The resources of a Windows program image, read and written again by the builder, so that an
// installer can carry its product's icon, picture and version texts without the setup program
// being rebuilt.
//
// The resource section is a tree of three levels (type, name, language) whose leaves point at
// the data. Rewriting it may change its size; the sections after it then move, which is only
// safe for sections that no code refers to by address: the base relocations (their content is
// a list of addresses elsewhere) and nothing else, which is how the setup program is linked.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace builder {

class ResourceError : public std::runtime_error {
public:
    explicit ResourceError(const std::string& message) : std::runtime_error(message) {}
};

// A type or name: a number, or (number 0) a UTF-16 string.
struct ResourceId {
    std::uint16_t number = 0;
    std::u16string name;

    ResourceId() = default;
    ResourceId(std::uint16_t id) : number(id) {}  // NOLINT: ids read as plain numbers
    bool operator<(const ResourceId& other) const;
    bool operator==(const ResourceId& other) const { return number == other.number && name == other.name; }
};

struct ResourceKey {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    bool operator<(const ResourceKey& other) const;
    bool operator==(const ResourceKey& other) const
    {
        return type == other.type && name == other.name && language == other.language;
    }
};

// Resource types the builder reads or writes.
enum : std::uint16_t {
    kResourceIcon = 3,
    kResourceBitmap = 2,
    kResourceString = 6,
    kResourceGroupIcon = 14,
    kResourceVersion = 16,
};

using ResourceTable = std::map<ResourceKey, std::vector<std::uint8_t>>;

// The resources of a program image, and the image with another set of resources in their
// place. Both throw ResourceError for an image they cannot read or rewrite.
ResourceTable ReadResources(const std::vector<std::uint8_t>& image);
std::vector<std::uint8_t> ReplaceResources(const std::vector<std::uint8_t>& image, const ResourceTable& resources);

}  // namespace builder
