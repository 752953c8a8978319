#include "platform/controls/ThrowSite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

namespace controls {

namespace {

thread_local void* lastThrowAddress = nullptr;

}  // namespace

void recordThrowSite(void* address) {
    lastThrowAddress = address;
}

ThrowSite lastThrowSite() {
    ThrowSite site;
    Dl_info info{};
    if (lastThrowAddress && dladdr(lastThrowAddress, &info) && info.dli_fname) {
        site.module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        site.offset = reinterpret_cast<uintptr_t>(lastThrowAddress) -
                      reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    // Without a recorded site the error is put down to the program itself.
    if (site.module.isEmpty())
        site.module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return site;
}

}  // namespace controls
