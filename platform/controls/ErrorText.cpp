#include "platform/controls/ErrorText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace controls {

namespace {

QString messageOf(std::exception_ptr error, bool* nested, std::exception_ptr* inner) {
    *nested = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (const auto* n = dynamic_cast<const std::nested_exception*>(&e); n && n->nested_ptr()) {
            *nested = true;
            *inner = n->nested_ptr();
        }
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

QString errorMessage(std::exception_ptr error) {
    bool nested = false;
    std::exception_ptr inner;
    QString text = messageOf(error, &nested, &inner);
    while (nested) {
        const QString innerText = messageOf(inner, &nested, &inner);
        if (!innerText.isEmpty()) text = innerText;
    }
    return text;
}

QString withFullStop(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.') return text + u'.';
    return text;
}

QString errorTypeName(std::exception_ptr error) {
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    if (!type) return QStringLiteral("Exception");
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

QString applicationErrorText(const QString& typeName, const QString& module, uintptr_t offset,
                             const QString& message) {
    QString line = message;
    if (!line.endsWith(u'.')) line += u'.';
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(typeName, module,
             QStringLiteral("%1").arg(qulonglong(offset), 8, 16, QChar(u'0')).toUpper(), line);
}

}  // namespace controls
