#include "data/Criteria.h"

#include "dictionary/Schema.h"

namespace data {

std::u16string literalPattern(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 8);
    for (char16_t c : text) {
        switch (c) {
            case u'*':
            case u'?':
            case u'#':
            case u'[':
            case u'%':
            case u'_':
                out += u'[';
                out += c;
                out += u']';
                break;
            case u'\'':
                out += u"''";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::u16string prefixCriterion(std::u16string_view text) {
    return dictionary::kUdmAsAsked + (u" LIKE '" + literalPattern(text) + u"*'");
}

std::u16string substringCriterion(std::u16string_view text) {
    return dictionary::kRus + (u" LIKE '*" + literalPattern(text) + u"*'");
}

}  // namespace data
