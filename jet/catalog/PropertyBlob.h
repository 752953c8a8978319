#pragma once

// The properties Access keeps for an object in its catalog row (column LvProp): the object's own
// (a table's default view, a database's version) and those of each of its columns, such as
// "Required", "DefaultValue" or "Description". The engine does not enforce them; Access does.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Value.h"
#include "jet/format/Bytes.h"
#include "jet/format/PropertyBlobFormat.h"

namespace jet {

struct PropertyValue {
    uint8_t dataType = 0;  // a ColumnType byte
    uint8_t flags = 0;
    // bool, uint8_t, int16_t, int32_t or u16string for the types that have them; the raw bytes
    // for every other type.
    Value value;
};

// The properties of one owner: the object itself or one of its columns (or indexes).
struct PropertyOwner {
    enum class Kind : uint16_t {
        Object = propertyblob::kObjectBlock,
        Column = propertyblob::kColumnBlock,
        Index = propertyblob::kIndexBlock,
    };
    Kind kind = Kind::Object;
    std::u16string name;  // the object's own block may carry its name or none
    std::map<std::u16string, PropertyValue> properties;

    // Property names are matched ignoring letter case, as Access does.
    const PropertyValue* find(std::u16string_view property) const;
};

struct PropertySet {
    std::vector<PropertyOwner> owners;  // in stored order

    const PropertyOwner* object() const;                                // nullptr when absent
    const PropertyOwner* column(std::u16string_view columnName) const;  // ignoring letter case
    // True when `property` of `owner` is a Boolean that is set.
    static bool isSet(const PropertyOwner* owner, std::u16string_view property);
};

// Parses an "MR2" blob. Throws CorruptError for anything malformed.
PropertySet parsePropertyBlob(ByteView blob);

// Builds an "MR2" blob: the pool of names, then one block of values per owner, in the order
// the owners were first named.
class PropertyBlobWriter {
public:
    // `owner` empty: a property of the object itself; else of its column `owner`.
    void add(std::u16string owner, std::u16string name, uint8_t dataType, Bytes value,
             uint8_t flags = 0);
    bool empty() const { return blocks_.empty(); }
    Bytes bytes() const;

    static Bytes text(std::u16string_view s);
    static Bytes long32(int32_t v);

private:
    struct Property {
        uint16_t nameIndex;
        uint8_t flags;
        uint8_t dataType;
        Bytes value;
    };
    struct Block {
        std::u16string owner;
        std::vector<Property> props;
    };
    std::vector<std::u16string> names_;
    std::vector<Block> blocks_;
};

}  // namespace jet
