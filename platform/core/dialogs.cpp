// Message boxes, shown by the backend's dialogs.

#include "platform/dialogs.h"

#include "context.h"

namespace platform {

int messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons)
{
    return Context::current().services().dialogs.messageBox(owner, text, caption, buttons);
}

} // namespace platform
