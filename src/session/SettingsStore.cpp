/*
 * Keeps settings under text keys in a QSettings object and hands them back typed, with nullopt for
 * what is unset or not of the type asked for, so the caller picks the default. Fractional numbers
 * take one step more: their codec turns them into text and goes through the string calls of the
 * same store. Callers hold the abstract store and need no test checks of their own, because the
 * standard factory gives them a do-nothing store during tests. The factory for a named file skips
 * that check and works on a real file in tests too.
 */
#include "session/SettingsStore.h"

#include "session/Setting.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lv {

namespace {

QString qKey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// Settings files keep every value as text, so a stored value is taken as a
// Boolean only when it is exactly what the writer stores for one, and as an
// integer only when it is a whole decimal number in range.
class QSettingsStore final : public SettingsStore {
public:
    explicit QSettingsStore(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

    std::optional<bool> readBool(std::string_view key) const override
    {
        const QVariant v = settings_->value(qKey(key));
        if (!v.isValid()) return std::nullopt;
        // QSettings may return a value with its type or as text, depending on the format and on
        // whether it was set in this process, so both forms are handled. The integer 1 and the
        // text TRUE are neither and give nullopt.
        if (v.typeId() == QMetaType::Bool) return v.toBool();
        if (v.typeId() != QMetaType::QString) return std::nullopt;
        const QString s = v.toString();
        if (s == QLatin1String("true")) return true;
        if (s == QLatin1String("false")) return false;
        return std::nullopt;
    }

    std::optional<int64_t> readInt(std::string_view key) const override
    {
        const QVariant v = settings_->value(qKey(key));
        if (!v.isValid()) return std::nullopt;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return v.toLongLong();
        case QMetaType::QString: {
            const std::string s = v.toString().toStdString();
            int64_t value = 0;
            // from_chars stops at the first character that does not fit, so end must reach the end
            // of the text: 12px stops after two digits and is refused. 9223372036854775808 is one
            // above the int64_t range and fails with an error.
            const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
            if (error != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
        }
    }

    std::optional<std::string> readString(std::string_view key) const override
    {
        const QVariant v = settings_->value(qKey(key));
        if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
        return v.toString().toStdString();
    }

    void writeBool(std::string_view key, bool value) override { settings_->setValue(qKey(key), value); }
    void writeInt(std::string_view key, int64_t value) override
    {
        // The cast makes the variant a LongLong, a type readInt accepts, whichever built-in type
        // int64_t is on the platform.
        settings_->setValue(qKey(key), static_cast<qlonglong>(value));
    }
    void writeString(std::string_view key, std::string_view value) override
    {
        settings_->setValue(qKey(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }

private:
    std::unique_ptr<QSettings> settings_;
};

// Reads nothing and writes nothing.
class InertSettingsStore final : public SettingsStore {
public:
    std::optional<bool> readBool(std::string_view) const override { return std::nullopt; }
    std::optional<int64_t> readInt(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> readString(std::string_view) const override { return std::nullopt; }
    void writeBool(std::string_view, bool) override {}
    void writeInt(std::string_view, int64_t) override {}
    void writeString(std::string_view, std::string_view) override {}
};

} // namespace

std::optional<double> SettingCodec<double>::read(const SettingsStore& store, std::string_view key)
{
    const std::optional<std::string> text = store.readString(key);
    if (!text || text->empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars also accepts inf and nan, so isfinite is what keeps them from reaching a setting.
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

void SettingCodec<double>::write(SettingsStore& store, std::string_view key, double value)
{
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // at most 24 characters, so 32 are enough. It adds no NUL, hence the length comes from end.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return;
    store.writeString(key, std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

bool isRunningTests()
{
    // The variable's presence counts, not its value, so LV_TESTING=0 also means a test run. The
    // first call fixes the answer, so the variable must be set before it.
    static const bool running = std::getenv("LV_TESTING") != nullptr;
    return running;
}

std::shared_ptr<SettingsStore> standardSettingsStore()
{
    if (isRunningTests()) return std::make_shared<InertSettingsStore>();
    return std::make_shared<QSettingsStore>(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lithovanta"), QStringLiteral("Lithovanta")));
}

std::shared_ptr<SettingsStore> settingsFile(const std::string& path)
{
    return std::make_shared<QSettingsStore>(
        std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat));
}

} // namespace lv
