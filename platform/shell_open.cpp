/*
 * Builds file URLs from paths and recognises web addresses with plain byte tests, using no URL
 * parser.
 */
#include "platform/shell_open.h"

#include <cctype>

namespace {

bool Unreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string LocalFileUrl(const std::string& absolutePath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Works on bytes, not characters: a space becomes %20 and a UTF-8 "é" becomes %C3%A9.
    for (unsigned char c : absolutePath) {
        if (Unreserved(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

bool IsWebAddress(const std::string& address)
{
    const std::string lower = Lower(address);
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix = scheme;
        if (lower.compare(0, prefix.size(), prefix) == 0 && lower.size() > prefix.size() &&
            lower[prefix.size()] != '/') {
            // No blanks or control characters anywhere in the address.
            for (unsigned char c : address)
                if (c <= ' ' || c == 0x7F)
                    return false;
            return true;
        }
    }
    return false;
}
