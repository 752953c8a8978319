#include "jet/catalog/PropertyBlob.h"

#include "jet/Error.h"
#include "jet/format/Format.h"
#include "jet/text/StoredText.h"
#include "text/CaseFolding.h"

namespace jet {

namespace {

using namespace propertyblob;

std::u16string utf16(ByteView b) {
    if (b.size() % valueformat::kCharSize != 0)
        throw CorruptError("a property name has an odd byte length");
    std::u16string s(b.size() / valueformat::kCharSize, u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char16_t(b.u16(valueformat::kCharSize * i));
    return s;
}

Value decodeValue(uint8_t dataType, ByteView v) {
    switch (ColumnType(dataType)) {
        case ColumnType::Boolean:
            return v.u8(0) != 0;
        case ColumnType::Byte:
            return v.u8(0);
        case ColumnType::Integer:
            return v.i16(0);
        case ColumnType::Long:
            return v.i32(0);
        case ColumnType::Text:
        case ColumnType::Memo:
            return decodeText(v);
        default:
            return Bytes(v.data(), v.data() + v.size());
    }
}

PropertyOwner parseOwner(uint16_t type, ByteView body, const std::vector<std::u16string>& names) {
    PropertyOwner owner;
    owner.kind = PropertyOwner::Kind(type);
    // The owner's name comes in a chunk of its own.
    const uint32_t chunk = body.u32(kOwnerChunkLength);
    const uint16_t nameLength = body.u16(kOwnerNameLength);
    if (chunk < kOwnerName + nameLength || chunk > body.size())
        throw CorruptError("a property block's owner name does not fit its chunk");
    owner.name = utf16(body.sub(kOwnerName, nameLength, "property owner name"));
    for (size_t p = chunk; p < body.size();) {
        const uint16_t entryLength = body.u16(p + kEntryLength);
        if (entryLength < kEntryHeader) throw CorruptError("a property entry is too short");
        ByteView entry = body.sub(p, entryLength, "property entry");
        const uint16_t nameIndex = entry.u16(kEntryNameIndex);
        if (nameIndex >= names.size())
            throw CorruptError("a property refers to name " + std::to_string(nameIndex) + " of " +
                               std::to_string(names.size()));
        PropertyValue value;
        value.flags = entry.u8(kEntryFlags);
        value.dataType = entry.u8(kEntryDataType);
        value.value =
            decodeValue(value.dataType,
                        entry.sub(kEntryHeader, entry.u16(kEntryValueLength), "property value"));
        owner.properties[names[nameIndex]] = std::move(value);
        p += entryLength;
    }
    return owner;
}

void appendU16(Bytes& b, uint16_t v) {
    appendLE16(b, v);
}
void appendU32(Bytes& b, uint32_t v) {
    appendLE32(b, v);
}
void appendName(Bytes& b, std::u16string_view name) {
    appendU16(b, uint16_t(valueformat::kCharSize * name.size()));
    for (char16_t c : name)
        appendU16(b, uint16_t(c));
}
void appendBlock(Bytes& out, uint16_t type, const Bytes& body) {
    appendU32(out, uint32_t(kBlockHeader + body.size()));
    appendU16(out, type);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

const PropertyValue* PropertyOwner::find(std::u16string_view property) const {
    for (const auto& [name, value] : properties)
        if (text::equalsIgnoreCase(name, property)) return &value;
    return nullptr;
}

const PropertyOwner* PropertySet::object() const {
    for (const PropertyOwner& o : owners)
        if (o.kind == PropertyOwner::Kind::Object) return &o;
    return nullptr;
}

const PropertyOwner* PropertySet::column(std::u16string_view columnName) const {
    for (const PropertyOwner& o : owners)
        if (o.kind == PropertyOwner::Kind::Column && text::equalsIgnoreCase(o.name, columnName))
            return &o;
    return nullptr;
}

bool PropertySet::isSet(const PropertyOwner* owner, std::u16string_view property) {
    const PropertyValue* p = owner ? owner->find(property) : nullptr;
    if (!p) return false;
    const bool* b = std::get_if<bool>(&p->value);
    return b && *b;
}

PropertySet parsePropertyBlob(ByteView blob) {
    blob.require(0, sizeof kSignature, "property blob signature");
    for (size_t i = 0; i < sizeof kSignature; ++i)
        if (blob.u8(i) != kSignature[i]) throw CorruptError("a property blob lacks its signature");
    PropertySet set;
    std::vector<std::u16string> names;
    bool havePool = false;
    for (size_t pos = sizeof kSignature; pos < blob.size();) {
        const uint32_t length = blob.u32(pos + kBlockLength);
        if (length < kBlockHeader) throw CorruptError("a property block is too short");
        ByteView block = blob.sub(pos, length, "property block");
        const uint16_t type = block.u16(kBlockType);
        ByteView body = block.from(kBlockHeader);
        if (type == kNamePoolBlock) {
            if (havePool) throw CorruptError("a property blob has two name pools");
            havePool = true;
            for (size_t p = 0; p < body.size();) {
                const uint16_t n = body.u16(p);
                names.push_back(utf16(body.sub(p + kPoolNameHeader, n, "property name")));
                p += kPoolNameHeader + size_t(n);
            }
        } else if (type == kObjectBlock || type == kColumnBlock || type == kIndexBlock) {
            if (!havePool) throw CorruptError("property values come before their names");
            set.owners.push_back(parseOwner(type, body, names));
        }
        // Other block types are not ours to read; they are skipped.
        pos += length;
    }
    return set;
}

void PropertyBlobWriter::add(std::u16string owner, std::u16string name, uint8_t dataType,
                             Bytes value, uint8_t flags) {
    uint16_t nameIndex = 0;
    while (nameIndex < names_.size() && names_[nameIndex] != name)
        ++nameIndex;
    if (nameIndex == names_.size()) names_.push_back(std::move(name));
    size_t b = 0;
    while (b < blocks_.size() && blocks_[b].owner != owner)
        ++b;
    if (b == blocks_.size()) blocks_.push_back({std::move(owner), {}});
    blocks_[b].props.push_back({nameIndex, flags, dataType, std::move(value)});
}

Bytes PropertyBlobWriter::bytes() const {
    Bytes out(std::begin(kSignature), std::end(kSignature));
    Bytes pool;
    for (const auto& n : names_)
        appendName(pool, n);
    appendBlock(out, kNamePoolBlock, pool);
    for (const Block& block : blocks_) {
        Bytes body;
        appendU32(body, uint32_t(kOwnerName + valueformat::kCharSize * block.owner.size()));
        appendName(body, block.owner);
        for (const Property& p : block.props) {
            appendU16(body, uint16_t(kEntryHeader + p.value.size()));
            body.push_back(p.flags);
            body.push_back(p.dataType);
            appendU16(body, p.nameIndex);
            appendU16(body, uint16_t(p.value.size()));
            body.insert(body.end(), p.value.begin(), p.value.end());
        }
        appendBlock(out, block.owner.empty() ? kObjectBlock : kColumnBlock, body);
    }
    return out;
}

Bytes PropertyBlobWriter::text(std::u16string_view s) {
    Bytes b;
    for (char16_t c : s)
        appendU16(b, uint16_t(c));
    return b;
}

Bytes PropertyBlobWriter::long32(int32_t v) {
    Bytes b;
    appendU32(b, uint32_t(v));
    return b;
}

}  // namespace jet
