// The profile on QSettings. On Linux QSettings keeps an INI file under the
// user's configuration folder; on Windows the same names give the registry
// key HKEY_CURRENT_USER\Software\<organisation>\<application>.
#include "platform/profile.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>

namespace {

const char* const kOrganisation = "Quillbrook Audio Software";
const char* const kApplication = "Ormalin DVD-DTS";

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string FromQt(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QString KeyPath(const std::string& section, const std::string& key)
{
    return ToQt(section) + QLatin1Char('/') + ToQt(key);
}

// The text of a stored value. A hand-edited INI line with unquoted commas
// reads back as a list; join it again so that the text the user wrote is kept.
QString ValueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

class QtProfile : public Profile {
public:
    explicit QtProfile(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

    int32_t GetInt(const std::string& section, const std::string& key,
                   int32_t defaultValue) const override
    {
        std::lock_guard lock(mutex_);
        QVariant value = settings_->value(KeyPath(section, key));
        if (!value.isValid())
            return defaultValue;
        return ParseProfileInteger(FromQt(ValueText(value))).value_or(defaultValue);
    }

    void SetInt(const std::string& section, const std::string& key, int32_t value) override
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(KeyPath(section, key), ToQt(FormatProfileInteger(value)));
        settings_->sync();
    }

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const override
    {
        std::lock_guard lock(mutex_);
        QVariant value = settings_->value(KeyPath(section, key));
        if (!value.isValid())
            return defaultValue;
        return FromQt(ValueText(value));
    }

    void SetString(const std::string& section, const std::string& key,
                   const std::string& value) override
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(KeyPath(section, key), ToQt(value));
        settings_->sync();
    }

    void Remove(const std::string& section, const std::string& key) override
    {
        std::lock_guard lock(mutex_);
        QString path = KeyPath(section, key);
        // QSettings::remove also removes a group of that name; only values
        // are ours to remove.
        if (!settings_->contains(path))
            return;
        settings_->remove(path);
        settings_->sync();
    }

    bool Contains(const std::string& section, const std::string& key) const override
    {
        std::lock_guard lock(mutex_);
        return settings_->contains(KeyPath(section, key));
    }

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace

std::unique_ptr<Profile> CreateApplicationProfile()
{
    return std::make_unique<QtProfile>(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication));
}

std::unique_ptr<Profile> CreateIniFileProfile(const std::string& iniPath)
{
    return std::make_unique<QtProfile>(std::make_unique<QSettings>(ToQt(iniPath), QSettings::IniFormat));
}
