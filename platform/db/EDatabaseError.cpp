#include "platform/db/EDatabaseError.h"

#include "platform/db/TComponent.h"

namespace db {

void DatabaseError(const std::string& message, const TComponent* component) {
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

}  // namespace db
