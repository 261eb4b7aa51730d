/*
 * Compares each byte with fixed ranges instead of a locale's classes; 128 bytes pass, 129 do not.
 */
#include "platform/CloseTokenForm.h"

namespace velloc::platform {

bool isCloseTokenForm(std::string_view token) {
    if (token.size() > 128)
        return false;
    for (char c : token)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

} // namespace velloc::platform
