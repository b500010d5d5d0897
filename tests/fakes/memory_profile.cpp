/*
 * Keeps the values in a map from (section, key) to text and the calls in a vector, both guarded by
 * one mutex that each public method holds for its whole body. The calls that read or change a
 * value log themselves before they touch the map, so a lookup that misses is logged too. The
 * methods that tests use to inspect the state leave no log entry and return copies, which later
 * calls do not alter.
 */
#include "tests/fakes/memory_profile.h"

// Expects the caller to hold mutex_: std::mutex is not recursive, so locking here would deadlock.
// It is const so that the reading calls can log, which is why log_ is mutable.
void MemoryProfile::Record(Call call, const std::string& section, const std::string& key) const
{
    log_.push_back({call, section, key});
}

int32_t MemoryProfile::GetInt(const std::string& section, const std::string& key,
                              int32_t defaultValue) const
{
    std::lock_guard lock(mutex_);
    Record(Call::GetInt, section, key);
    auto it = values_.find({section, key});
    if (it == values_.end())
        return defaultValue;
    // Text that does not parse as an integer gives the default, just as an absent key does.
    return ParseProfileInteger(it->second).value_or(defaultValue);
}

void MemoryProfile::SetInt(const std::string& section, const std::string& key, int32_t value)
{
    std::lock_guard lock(mutex_);
    Record(Call::SetInt, section, key);
    values_[{section, key}] = FormatProfileInteger(value);
}

std::string MemoryProfile::GetString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const
{
    std::lock_guard lock(mutex_);
    Record(Call::GetString, section, key);
    auto it = values_.find({section, key});
    return it == values_.end() ? defaultValue : it->second;
}

void MemoryProfile::SetString(const std::string& section, const std::string& key,
                              const std::string& value)
{
    std::lock_guard lock(mutex_);
    Record(Call::SetString, section, key);
    values_[{section, key}] = value;
}

void MemoryProfile::Remove(const std::string& section, const std::string& key)
{
    std::lock_guard lock(mutex_);
    Record(Call::Remove, section, key);
    // Erasing an absent key changes nothing, but the call stays in the log.
    values_.erase({section, key});
}

bool MemoryProfile::Contains(const std::string& section, const std::string& key) const
{
    std::lock_guard lock(mutex_);
    Record(Call::Contains, section, key);
    return values_.count({section, key}) != 0;
}

std::optional<std::string> MemoryProfile::Stored(const std::string& section,
                                                 const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find({section, key});
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::map<std::pair<std::string, std::string>, std::string> MemoryProfile::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

size_t MemoryProfile::Size() const
{
    std::lock_guard lock(mutex_);
    return values_.size();
}

std::vector<MemoryProfile::Access> MemoryProfile::Log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::string> MemoryProfile::KeysOf(Call call) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    // Repeated calls give repeated keys, and the section is dropped, so equal keys from two
    // sections look alike.
    for (const Access& access : log_)
        if (access.call == call)
            keys.push_back(access.key);
    return keys;
}

void MemoryProfile::ClearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}
