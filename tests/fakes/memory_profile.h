// A profile kept in memory, with the same value rules as the real one
// (integers as decimal text, absent and empty strings distinct), and a log of
// every call so that tests can check which keys were read and written, and
// in which order.
#pragma once

#include "platform/profile.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MemoryProfile : public Profile {
public:
    enum class Call { GetInt, SetInt, GetString, SetString, Remove, Contains };
    struct Access {
        Call call;
        std::string section;
        std::string key;
    };

    int32_t GetInt(const std::string& section, const std::string& key,
                   int32_t defaultValue) const override;
    void SetInt(const std::string& section, const std::string& key, int32_t value) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const override;
    void SetString(const std::string& section, const std::string& key,
                   const std::string& value) override;
    void Remove(const std::string& section, const std::string& key) override;
    bool Contains(const std::string& section, const std::string& key) const override;

    // The stored text of a value, without logging; nothing when absent.
    std::optional<std::string> Stored(const std::string& section, const std::string& key) const;
    // Every value, by section and key.
    std::map<std::pair<std::string, std::string>, std::string> Snapshot() const;
    size_t Size() const;

    std::vector<Access> Log() const;
    // The keys of the logged calls of one kind, in call order.
    std::vector<std::string> KeysOf(Call call) const;
    void ClearLog();

private:
    void Record(Call call, const std::string& section, const std::string& key) const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> values_;
    mutable std::vector<Access> log_;
};
