// The application's profile: the persistent store of settings, organised in
// sections of named values. Integers and strings are the two value types.
// Every call is safe from any thread and every change is written through to
// the backing store before the call returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Profile {
public:
    virtual ~Profile() = default;

    // An absent value, or one that is not an integer, reads as defaultValue.
    virtual int32_t GetInt(const std::string& section, const std::string& key,
                           int32_t defaultValue) const = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int32_t value) = 0;

    // An absent value reads as defaultValue; a value stored empty reads empty.
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const = 0;
    virtual void SetString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;

    // Removes the value; removing an absent value does nothing.
    virtual void Remove(const std::string& section, const std::string& key) = 0;

    // True when a value of either type is stored, an empty string included.
    virtual bool Contains(const std::string& section, const std::string& key) const = 0;
};

// The integer form every implementation shares: integers are kept as decimal
// text. Reading accepts the signed 32-bit range and the rest of the unsigned
// 32-bit range (a 32-bit word written by another tool), the latter wrapping
// to the negative value with the same bits; anything else is not an integer.
std::string FormatProfileInteger(int32_t value);
std::optional<int32_t> ParseProfileInteger(std::string_view text);

// The user's profile of this application, organisation "Quillbrook Audio
// Software", application "Ormalin DVD-DTS" (Qt-backed; link platform_qt).
std::unique_ptr<Profile> CreateApplicationProfile();

// A profile kept in the given INI file (Qt-backed; link platform_qt).
std::unique_ptr<Profile> CreateIniFileProfile(const std::string& iniPath);

// The profile that code without an owner to hand it one (the global preview
// player) reads and writes. The application installs its profile at start-up;
// null until then.
void SetApplicationProfile(Profile* profile);
Profile* ApplicationProfile();
