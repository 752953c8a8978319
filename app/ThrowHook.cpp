// Notes where each error is raised, so that an error escaping the window's build can be
// reported with the module and the offset of the code that raised it. Linked with
// -Wl,--wrap=__cxa_throw: every throw of the program passes through here.

#include <typeinfo>

#include "platform/controls/ThrowSite.h"

extern "C" {

[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
    controls::recordThrowSite(__builtin_return_address(0));
    __real___cxa_throw(object, type, destroy);
}

}  // extern "C"
